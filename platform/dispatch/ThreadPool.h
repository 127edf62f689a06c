#pragma once
// The worker threads behind every non-main queue. It grows when all workers are busy (so an item that
// waits on another queue cannot starve the pool) and idle workers end after a few seconds.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace platform {

class ThreadPool {
public:
    static ThreadPool& shared();
    void submit(std::function<void()> task);
    // Waits until no task waits or runs; false when the timeout passed first. Tests use it to know that
    // the background work they started has ended, instead of sleeping and hoping it has.
    bool waitUntilIdle(std::chrono::milliseconds timeout);

private:
    ThreadPool() = default;
    void work();

    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::condition_variable m_quiet;
    std::deque<std::function<void()>> m_tasks;
    int m_threads = 0;
    int m_idle = 0;
    int m_busy = 0;
};

} // namespace platform
