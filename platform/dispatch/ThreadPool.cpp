#include "platform/dispatch/ThreadPool.h"

#include <chrono>
#include <thread>

namespace platform {

namespace {
constexpr int maximumThreads = 256;
constexpr auto idleLifetime = std::chrono::seconds(5);
} // namespace

ThreadPool& ThreadPool::shared() {
    // Never destroyed: workers may still be parked when static destructors run at exit.
    static ThreadPool* pool = new ThreadPool();
    return *pool;
}

void ThreadPool::submit(std::function<void()> task) {
    std::unique_lock lock(m_mutex);
    m_tasks.push_back(std::move(task));
    // Every queued task needs a worker of its own: a task may block until a later one has run.
    if (m_idle >= static_cast<int>(m_tasks.size())) {
        m_ready.notify_one();
        return;
    }
    if (m_threads < maximumThreads) {
        ++m_threads;
        std::thread([this] { work(); }).detach();
    }
}

void ThreadPool::work() {
    std::unique_lock lock(m_mutex);
    while (true) {
        if (m_tasks.empty()) {
            ++m_idle;
            const bool woke = m_ready.wait_for(lock, idleLifetime, [this] { return !m_tasks.empty(); });
            --m_idle;
            if (!woke) {
                --m_threads;
                return;
            }
        }
        auto task = std::move(m_tasks.front());
        m_tasks.pop_front();
        ++m_busy;
        lock.unlock();
        task();
        task = nullptr; // release captures outside the lock
        lock.lock();
        if (--m_busy == 0 && m_tasks.empty())
            m_quiet.notify_all();
    }
}

bool ThreadPool::waitUntilIdle(std::chrono::milliseconds timeout) {
    std::unique_lock lock(m_mutex);
    return m_quiet.wait_for(lock, timeout, [this] { return m_busy == 0 && m_tasks.empty(); });
}

} // namespace platform
