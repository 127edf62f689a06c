// One thread of its own that runs the plain-SQLite yardsticks' work handed to it, answering the caller
// through a promise as the store's queue answers the benchmarks: the hand-off of a request to another
// thread and of its answer back, which the store's asynchronous reads and writes pay and a yardstick run
// on the calling thread does not.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class PlainWorker {
public:
    PlainWorker();
    ~PlainWorker();
    PlainWorker(const PlainWorker&) = delete;
    PlainWorker& operator=(const PlainWorker&) = delete;

    // Runs the work on the worker's thread and waits for it to end.
    void run(std::function<void()> work);

private:
    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::function<void()> m_work;
    std::atomic<bool> m_waiting = false; // work handed over, read by the waiting thread without the lock
    bool m_stop = false;
    std::thread m_thread;
};
