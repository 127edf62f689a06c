#pragma once
// The worker threads behind every non-main queue. It grows when all workers are busy (so an item that
// waits on another queue cannot starve the pool) and idle workers end after a few seconds.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace platform {

class ThreadPool {
public:
    static ThreadPool& shared();
    void submit(std::function<void()> task);

private:
    ThreadPool() = default;
    void work();

    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<std::function<void()>> m_tasks;
    int m_threads = 0;
    int m_idle = 0;
};

} // namespace platform
