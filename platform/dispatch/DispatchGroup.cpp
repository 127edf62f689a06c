/*
 * Keeps the count, the stored notifications and the waiters' signal in one state under one mutex.
 * The leave that brings the count to zero wakes the waiters and queues the stored tasks; a notify
 * that finds zero queues its task itself. A leave at zero is ignored, so it does not offset a
 * later enter.
 */
#include "platform/dispatch/DispatchGroup.h"

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <vector>

namespace platform {

struct DispatchGroup::State {
    std::mutex mutex;
    std::condition_variable empty;
    int count = 0;
    std::vector<std::pair<DispatchQueue, std::function<void()>>> notifications;
};

DispatchGroup::DispatchGroup() : m_state(std::make_shared<State>()) {}

void DispatchGroup::enter() const {
    std::lock_guard lock(m_state->mutex);
    ++m_state->count;
}

void DispatchGroup::leave() const {
    std::vector<std::pair<DispatchQueue, std::function<void()>>> due;
    {
        std::lock_guard lock(m_state->mutex);
        if (m_state->count == 0) {
            std::fprintf(stderr, "DispatchGroup: leave() without a matching enter() ignored\n");
            return;
        }
        if (--m_state->count > 0)
            return;
        // Taken out under the lock, so each is queued once, but queued after its release: a task
        // run on this thread that used the group would otherwise deadlock.
        due.swap(m_state->notifications);
        m_state->empty.notify_all();
    }
    for (auto& [queue, task] : due)
        queue.async(std::move(task));
}

void DispatchGroup::async(const DispatchQueue& queue, std::function<void()> task) const {
    // Counted before queueing, else a wait right after this call could find zero before the task
    // starts.
    enter();
    DispatchGroup group = *this;
    queue.async([group, task = std::move(task)] {
        task();
        group.leave();
    });
}

void DispatchGroup::notify(const DispatchQueue& queue, std::function<void()> task) const {
    {
        std::lock_guard lock(m_state->mutex);
        if (m_state->count > 0) {
            m_state->notifications.emplace_back(queue, std::move(task));
            return;
        }
    }
    queue.async(std::move(task));
}

bool DispatchGroup::wait(std::chrono::milliseconds timeout) const {
    std::unique_lock lock(m_state->mutex);
    // The largest timeout means no limit; wait_for would overflow adding it to the current time.
    if (timeout == std::chrono::milliseconds::max()) {
        m_state->empty.wait(lock, [this] { return m_state->count == 0; });
        return true;
    }
    return m_state->empty.wait_for(lock, timeout, [this] { return m_state->count == 0; });
}

} // namespace platform
