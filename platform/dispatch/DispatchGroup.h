#pragma once
// Counts outstanding work (enter/leave) and runs a notification, or releases a waiter, when none is left.
// A copyable handle; copies share the count.

#include "platform/dispatch/DispatchQueue.h"

#include <chrono>
#include <functional>
#include <memory>

namespace platform {

class DispatchGroup {
public:
    DispatchGroup();

    void enter() const;
    void leave() const;
    // Runs the task on the queue and counts it in the group while it runs.
    void async(const DispatchQueue& queue, std::function<void()> task) const;
    // Once the count is zero (now, or after the last leave), the task is put on the queue; once only.
    void notify(const DispatchQueue& queue, std::function<void()> task) const;
    // Blocks until the count is zero; false when the timeout passed first.
    bool wait(std::chrono::milliseconds timeout = std::chrono::milliseconds::max()) const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};

} // namespace platform
