#pragma once
// Counts the pieces of work an object has started on other threads (store reads and writes, page
// downloads), so that the object can end without leaving any of them running: each piece holds a ticket
// until its completion has run and let go of what it captured, and wait() returns once no ticket is left.
// A completion that may outlive the object holds it weakly beside its ticket: whatever it locks is let go
// when its body returns, before the ticket, so that after wait() the object's owner holds it alone.

#include "platform/dispatch/DispatchGroup.h"

#include <memory>

namespace shelvara {

class PendingWork {
public:
    // Copied into the completions of one piece of work; the piece has ended when the last copy is gone.
    using Ticket = std::shared_ptr<const void>;

    Ticket begin() const;
    // Until no ticket is left. Not on a thread that a piece of the work needs in order to end (the queue its
    // completion runs on), nor from within a piece of the work.
    void wait() const;

private:
    platform::DispatchGroup m_group;
};

} // namespace shelvara
