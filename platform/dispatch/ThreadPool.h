#pragma once
// The worker threads behind every non-main queue. It grows when all workers are busy (so an item that
// waits on another queue cannot starve the pool) and idle workers end after a few seconds. A worker that
// has just finished stays awake for a moment, and the most recently idle worker is woken first: a store
// request answered and followed by the next one then finds a running thread with warm caches instead of
// waking a sleeping one on a sleeping core. A program ends its workers before it returns from main().

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <list>
#include <mutex>
#include <thread>
#include <vector>

namespace platform {

class ThreadPool {
public:
    static ThreadPool& shared();
    void submit(std::function<void()> task);
    // Waits until no task waits or runs; false when the timeout passed first. Tests use it to know that
    // the background work they started has ended, instead of sleeping and hoping it has.
    bool waitUntilIdle(std::chrono::milliseconds timeout);
    // For a program about to return from main(), on its main thread (never from a task): the workers finish
    // the tasks they run and those that wait (until `deadline`), end, and are joined, so that none runs
    // once main() has returned. A worker's end runs its thread's exit handlers, the toolkit's among them
    // (for a thread that used its objects), which use the toolkit's statics: after main() these go one by
    // one, and a worker whose idle time ran out then crashed the process. From now on a task runs on the
    // thread that submits it. True when no worker is left; false when one still ran a task at the deadline
    // (the process must then end without the destructors of statics, which that task may use).
    bool end(std::chrono::steady_clock::time_point deadline);

private:
    // A parked worker, woken by its own signal.
    struct Parked {
        std::condition_variable wake;
        bool woken = false;
    };

    ThreadPool() = default;
    void work();
    void spinForTask(std::unique_lock<std::mutex>& lock);
    void leave(std::unique_lock<std::mutex>& lock);

    std::mutex m_mutex;
    std::condition_variable m_quiet;
    std::deque<std::function<void()>> m_tasks;
    // The number of waiting tasks, read without the lock by spinning workers.
    std::atomic<size_t> m_waiting = 0;
    // Parked workers, the most recently parked last.
    std::vector<Parked*> m_parked;
    int m_threads = 0;
    // Workers that will take a waiting task before they park: spinning, just woken, just started or
    // back from a task. Each queued task needs one: a task may block until a later one has run.
    int m_available = 0;
    int m_spinning = 0;
    int m_busy = 0;
    // Every worker's thread until it has ended; an ended one is joined by the next worker that ends (so
    // that a long-lived program keeps at most one ended thread unjoined) or by end().
    std::list<std::thread> m_workers;
    std::list<std::thread> m_ended;
    std::condition_variable m_workerEnded;
    bool m_closed = false;
};

} // namespace platform
