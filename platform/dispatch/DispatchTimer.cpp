/*
 * Holds delayed tasks in a map sorted by due time and passes them to their queues when that time
 * comes. A single thread, started by the first schedule(), sleeps until the earliest entry is due;
 * new entries, a change of clock and the end signal it to look again. While manual time is on, the
 * thread only waits and advance() takes its place.
 */
#include "platform/dispatch/DispatchTimer.h"

#include <pthread.h>
#include <vector>

namespace platform {

DispatchTimer& DispatchTimer::shared() {
    static DispatchTimer* timer = new DispatchTimer(); // never destroyed, like the pool (ThreadPool::shared)
    return *timer;
}

void DispatchTimer::schedule(std::chrono::milliseconds delay, DispatchQueue queue, DispatchQueue::Task task) {
    std::lock_guard lock(m_mutex);
    if (m_ended)
        return;
    // Entries with the same due time keep the order in which they were scheduled, since a multimap
    // puts a new one after its equals.
    m_pending.emplace(nowLocked() + delay, Entry{std::move(queue), std::move(task)});
    if (!m_thread.joinable())
        m_thread = std::thread([this] {
            ::pthread_setname_np(::pthread_self(), "dispatch-timer");
            run();
        });
    m_changed.notify_one();
}

void DispatchTimer::setManual(bool manual) {
    std::lock_guard lock(m_mutex);
    m_manual = manual;
    m_manualNow = Clock::now();
    m_changed.notify_one();
}

void DispatchTimer::advance(std::chrono::milliseconds by) {
    std::vector<Entry> due;
    {
        std::lock_guard lock(m_mutex);
        if (!m_manual)
            return;
        m_manualNow += by;
        // With items due 100, 200 and 300 ms after the start, advance(200) takes the first two; an
        // item due exactly now counts as due.
        while (!m_pending.empty() && m_pending.begin()->first <= m_manualNow) {
            due.push_back(std::move(m_pending.begin()->second));
            m_pending.erase(m_pending.begin());
        }
    }
    // Handed on without the mutex, which is not recursive: a schedule() reached from here would
    // otherwise block on it.
    for (Entry& entry : due)
        entry.queue.async(std::move(entry.task));
}

void DispatchTimer::end() {
    std::thread running;
    {
        std::lock_guard lock(m_mutex);
        m_ended = true;
        // Taken out under the lock but joined without it, because run() needs the mutex to see
        // m_ended and return.
        running.swap(m_thread);
        m_changed.notify_one();
    }
    if (running.joinable())
        running.join();
}

void DispatchTimer::run() {
    std::unique_lock lock(m_mutex);
    while (!m_ended) {
        if (m_pending.empty() || m_manual) {
            // Under manual time only advance() hands items on.
            m_changed.wait(lock);
            continue;
        }
        auto first = m_pending.begin();
        if (first->first > Clock::now()) {
            // An earlier entry or a switch to manual time can end this wait too soon, so the loop
            // checks everything afresh.
            m_changed.wait_until(lock, first->first);
            continue;
        }
        Entry entry = std::move(first->second);
        m_pending.erase(first);
        lock.unlock();
        entry.queue.async(std::move(entry.task));
        lock.lock();
    }
}

} // namespace platform
