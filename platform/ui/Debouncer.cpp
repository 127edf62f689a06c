/*
 * Keeps at most one delayed call alive: each schedule() cancels the previous item and shares a
 * fresh done flag with the new one, which isPending() reads.
 */
#include "platform/ui/Debouncer.h"

#include "platform/dispatch/DispatchQueue.h"

#include <memory>

namespace platform {

void Debouncer::schedule(std::function<void()> work) {
    schedule(m_delay, std::move(work));
}

void Debouncer::schedule(std::chrono::milliseconds delay, std::function<void()> work) {
    cancel();
    auto done = std::make_shared<bool>(false);
    // The flag is set before the work runs, so isPending() is already false inside it.
    DispatchWorkItem item([work = std::move(work), done] {
        *done = true;
        if (work)
            work();
    });
    m_pending = item;
    m_done = done;
    DispatchQueue::main().asyncAfter(delay, item);
}

void Debouncer::cancel() {
    if (m_pending)
        m_pending->cancel();
    m_pending.reset();
    m_done.reset();
}

bool Debouncer::isPending() const {
    return m_pending && !m_pending->isCancelled() && m_done && !*m_done;
}

} // namespace platform
