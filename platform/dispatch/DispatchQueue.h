#pragma once
// Queues of work items in the manner the callers expect of a dispatch library: serial queues run one item
// at a time in order, concurrent queues run items side by side, and a barrier item on a concurrent queue
// waits for the running items and runs alone. Work runs on an elastic pool of threads; the main queue
// posts to the Qt event loop of the application object. A DispatchQueue is a cheap, copyable handle.

#include "platform/dispatch/DispatchWorkItem.h"

#include <QString>
#include <chrono>
#include <functional>
#include <memory>

namespace platform {

enum class QualityOfService { background, utility, standard, userInitiated, userInteractive };

class DispatchQueue {
public:
    enum class Kind { serial, concurrent };
    using Task = std::function<void()>;

    explicit DispatchQueue(const QString& label, Kind kind = Kind::serial,
                           QualityOfService qos = QualityOfService::standard);

    // The queue of the GUI thread; its items run from the Qt event loop, in order.
    static DispatchQueue main();
    // Shared concurrent queues, one per quality of service.
    static DispatchQueue global(QualityOfService qos = QualityOfService::standard);

    void async(Task task) const;
    void async(const DispatchWorkItem& item) const;
    // On a concurrent queue: runs after every earlier item has finished and before any later one starts.
    // On a serial queue it is a plain item.
    void asyncBarrier(Task task) const;
    // Runs the task and waits for it. Called from an item of this same queue it runs the task at once,
    // instead of waiting for itself forever.
    void sync(const Task& task) const;
    void syncBarrier(const Task& task) const;
    void asyncAfter(std::chrono::milliseconds delay, Task task) const;
    void asyncAfter(std::chrono::milliseconds delay, const DispatchWorkItem& item) const;
    // Runs the block once for each index from 0 to iterations - 1, on the calling thread and on pool
    // threads side by side, and returns when every run has ended. The calling thread takes indexes
    // itself, so the work ends even when no pool thread comes to help.
    static void concurrentPerform(qsizetype iterations, const std::function<void(qsizetype)>& block);

    // For a program whose event loop has returned (it ends), on the main thread: runs what is still queued
    // for the main queue, with the other calls and deferred deletions posted to that thread, and waits for
    // the other queues' work, until nothing is left anywhere (what runs may queue more). The application
    // object's destructor then finds nothing queued: it would destroy what was, and what that holds, under
    // the toolkit's lock of posted events, which a widget being destroyed takes again.
    static void runMainUntilIdle();
    // The same, but waits for the other queues' work only until `deadline`: for a program that ends and
    // must not be held by work that cannot finish soon. True when nothing was left anywhere.
    static bool runMainUntilIdle(std::chrono::steady_clock::time_point deadline);

    // True while the calling thread runs an item of this queue (or is the GUI thread, for the main queue).
    bool isCurrent() const;
    QString label() const;
    bool operator==(const DispatchQueue& other) const { return m_impl == other.m_impl; }

    // While it lives, delayed items (asyncAfter, and so every debouncer) wait until advance() moves the
    // time past their due point: tests of delays then neither sleep nor depend on the machine's speed.
    // The time starts at the real time when the scope begins; items still pending when it ends fall due
    // by the real clock again. One scope at a time.
    class ManualTime {
    public:
        ManualTime();
        ~ManualTime();
        ManualTime(const ManualTime&) = delete;
        ManualTime& operator=(const ManualTime&) = delete;
        // Moves the time forward and hands every item that fell due to its queue, in the order of their
        // due points.
        void advance(std::chrono::milliseconds by);
    };

    struct Impl;

private:
    explicit DispatchQueue(std::shared_ptr<Impl> impl) : m_impl(std::move(impl)) {}
    std::shared_ptr<Impl> m_impl;
};

} // namespace platform
