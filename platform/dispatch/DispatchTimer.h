#pragma once
// The one thread that holds the queues' delayed items (DispatchQueue::asyncAfter) until they are due, then
// hands them to their queues; under DispatchQueue::ManualTime only advance() hands them on.

#include "platform/dispatch/DispatchQueue.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace platform {

class DispatchTimer {
public:
    static DispatchTimer& shared();

    void schedule(std::chrono::milliseconds delay, DispatchQueue queue, DispatchQueue::Task task);
    void setManual(bool manual);
    void advance(std::chrono::milliseconds by);
    // The program ends (BackgroundThreads::end): nothing is handed on any more, nor scheduled, and the
    // thread is joined. What is still pending never runs, as it would not once the process has ended.
    void end();

private:
    using Clock = std::chrono::steady_clock;
    struct Entry {
        DispatchQueue queue;
        DispatchQueue::Task task;
    };

    DispatchTimer() = default;
    Clock::time_point nowLocked() const { return m_manual ? m_manualNow : Clock::now(); }
    void run();

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::multimap<Clock::time_point, Entry> m_pending;
    std::thread m_thread;
    bool m_ended = false;
    bool m_manual = false;
    Clock::time_point m_manualNow;
};

} // namespace platform
