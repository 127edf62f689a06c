/*
 * Passes one piece of work at a time to a single thread through a slot guarded by the mutex, and
 * blocks the caller until a promise reports that it has run.
 */
#include "bench/PlainWorker.h"

#include <chrono>
#include <future>

PlainWorker::PlainWorker() {
    m_thread = std::thread([this] {
        std::unique_lock lock(m_mutex);
        while (true) {
            // Like the store's workers, it stays awake for a moment after each piece of work, so that the
            // next one is not handed to a sleeping thread.
            if (!m_stop && !m_work) {
                // The spin runs unlocked because run() and the destructor need the mutex to set
                // the flag that ends it.
                lock.unlock();
                const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(50);
                while (!m_waiting.load(std::memory_order_acquire) &&
                       std::chrono::steady_clock::now() < until) {
                }
                lock.lock();
            }
            m_ready.wait(lock, [this] { return m_stop || m_work; });
            if (m_stop)
                return;
            auto work = std::move(m_work);
            m_work = nullptr;
            // Cleared under the lock and before the work runs, so it cannot wipe out the flag of a
            // later hand-over.
            m_waiting.store(false, std::memory_order_release);
            lock.unlock();
            work();
            lock.lock();
        }
    });
}

PlainWorker::~PlainWorker() {
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
        m_waiting.store(true, std::memory_order_release);
    }
    m_ready.notify_one();
    m_thread.join();
}

void PlainWorker::run(std::function<void()> work) {
    auto done = std::make_shared<std::promise<void>>();
    {
        std::lock_guard lock(m_mutex);
        // Capturing work by reference holds because run() returns only after set_value; the
        // promise is shared because the worker may still be inside set_value when the caller
        // returns.
        m_work = [&work, done] {
            work();
            done->set_value();
        };
        m_waiting.store(true, std::memory_order_release);
    }
    m_ready.notify_one();
    done->get_future().get();
}
