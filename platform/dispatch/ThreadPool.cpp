#include "platform/dispatch/ThreadPool.h"

#include <algorithm>
#include <pthread.h>

namespace platform {

namespace {
constexpr int maximumThreads = 256;
constexpr auto idleLifetime = std::chrono::seconds(5);
// Long enough to cover a caller's turn between an answer and its next request; short enough that an idle
// program does not keep a core busy. At most two workers spin at a time.
constexpr auto spinTime = std::chrono::microseconds(50);
constexpr int maximumSpinning = 2;

inline void relax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}
} // namespace

ThreadPool& ThreadPool::shared() {
    // Never destroyed: a program that ends by a shortcut (its work did not stop in time) leaves workers
    // running, which must still find it.
    static ThreadPool* pool = new ThreadPool();
    return *pool;
}

void ThreadPool::submit(std::function<void()> task) {
    std::unique_lock lock(m_mutex);
    if (m_closed) {
        lock.unlock();
        task();
        return;
    }
    m_tasks.push_back(std::move(task));
    m_waiting.store(m_tasks.size(), std::memory_order_release);
    if (m_available >= static_cast<int>(m_tasks.size()))
        return; // a worker awake takes it
    if (!m_parked.empty()) {
        Parked* parked = m_parked.back();
        m_parked.pop_back();
        parked->woken = true;
        ++m_available;
        lock.unlock();
        parked->wake.notify_one();
        return;
    }
    if (m_threads < maximumThreads) {
        ++m_threads;
        ++m_available;
        // The worker takes the lock first: it finds its thread in the list.
        m_workers.emplace_back([this] {
            ::pthread_setname_np(::pthread_self(), "dispatch-worker");
            work();
        });
    }
}

void ThreadPool::spinForTask(std::unique_lock<std::mutex>& lock) {
    ++m_spinning;
    lock.unlock();
    const auto until = std::chrono::steady_clock::now() + spinTime;
    while (m_waiting.load(std::memory_order_acquire) == 0 && std::chrono::steady_clock::now() < until)
        for (int i = 0; i < 32; ++i)
            relax();
    lock.lock();
    --m_spinning;
}

// A worker is counted available from its start and whenever it looks for a task; it parks only when no
// task waits, under the lock that submit() decides under.
void ThreadPool::work() {
    Parked self;
    std::unique_lock lock(m_mutex);
    while (true) {
        if (!m_tasks.empty()) {
            auto task = std::move(m_tasks.front());
            m_tasks.pop_front();
            m_waiting.store(m_tasks.size(), std::memory_order_release);
            --m_available;
            ++m_busy;
            lock.unlock();
            task();
            task = nullptr; // release captures outside the lock
            lock.lock();
            ++m_available;
            if (--m_busy == 0 && m_tasks.empty())
                m_quiet.notify_all();
            continue;
        }
        if (m_closed) {
            --m_available;
            break;
        }
        if (m_spinning < maximumSpinning) {
            spinForTask(lock);
            if (!m_tasks.empty() || m_closed)
                continue;
        }
        --m_available;
        self.woken = false;
        m_parked.push_back(&self);
        if (!self.wake.wait_for(lock, idleLifetime, [&self] { return self.woken; })) {
            m_parked.erase(std::find(m_parked.begin(), m_parked.end(), &self));
            break;
        }
        // The waker counted this worker available again.
    }
    leave(lock);
}

// The worker's thread goes to the ended ones, to be joined; it joins those that ended before it.
void ThreadPool::leave(std::unique_lock<std::mutex>& lock) {
    --m_threads;
    std::list<std::thread> earlier;
    earlier.swap(m_ended);
    const auto self = std::find_if(m_workers.begin(), m_workers.end(), [](const std::thread& thread) {
        return thread.get_id() == std::this_thread::get_id();
    });
    m_ended.splice(m_ended.end(), m_workers, self);
    m_workerEnded.notify_all();
    lock.unlock();
    for (std::thread& thread : earlier)
        thread.join();
}

bool ThreadPool::end(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(m_mutex);
    m_closed = true;
    for (Parked* parked : m_parked) {
        parked->woken = true;
        ++m_available;
        parked->wake.notify_one();
    }
    m_parked.clear();
    const bool ended = m_workerEnded.wait_until(lock, deadline, [this] { return m_threads == 0; });
    // The last worker to end joined those before it, and so on.
    std::list<std::thread> last;
    last.swap(m_ended);
    lock.unlock();
    for (std::thread& thread : last)
        thread.join();
    return ended;
}

bool ThreadPool::waitUntilIdle(std::chrono::milliseconds timeout) {
    std::unique_lock lock(m_mutex);
    return m_quiet.wait_for(lock, timeout, [this] { return m_busy == 0 && m_tasks.empty(); });
}

} // namespace platform
