#include "platform/dispatch/DispatchQueue.h"

#include "platform/core/Fatal.h"
#include "platform/dispatch/DispatchTimer.h"
#include "platform/dispatch/ThreadPool.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>
#include <QThread>
#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace platform {

namespace {

using Task = DispatchQueue::Task;

// The queues whose items the calling thread is running, innermost last (a sync call nests them).
thread_local std::vector<const DispatchQueue::Impl*> runningQueues;

struct RunningScope {
    explicit RunningScope(const DispatchQueue::Impl* queue) { runningQueues.push_back(queue); }
    ~RunningScope() { runningQueues.pop_back(); }
};

// The application object, which runs the main queue's work. Work queued once it is gone (the program is
// ending: a background queue still finishing posts its result) is dropped, since nothing would run it; a
// sync call needs it run and so is an error then, as is any use before the object exists.
QObject* mainReceiver(bool dropWhenEnding) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app && !(dropWhenEnding && QCoreApplication::closingDown()))
        fatalError("DispatchQueue", QStringLiteral("the main queue was used without an application object"));
    return app;
}

// Counts the calls (main-queue items, queued signals) and deferred deletions that the application delivers.
class DeliveredWork : public QObject {
public:
    int count = 0;

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MetaCall || event->type() == QEvent::DeferredDelete)
            ++count;
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

struct DispatchQueue::Impl : std::enable_shared_from_this<DispatchQueue::Impl> {
    struct Item {
        Task task;
        bool barrier = false;
    };

    QString label;
    Kind kind = Kind::serial;
    bool isMain = false;

    std::mutex mutex;
    std::deque<Item> items;
    int running = 0;
    bool barrierRunning = false;

    void enqueue(Task task, bool barrier) {
        if (isMain) {
            QObject* receiver = mainReceiver(true);
            if (!receiver)
                return;
            auto self = shared_from_this();
            QMetaObject::invokeMethod(
                receiver,
                [self, task = std::move(task)] {
                    RunningScope scope(self.get());
                    task();
                },
                Qt::QueuedConnection);
            return;
        }
        std::vector<Item> toStart;
        {
            std::lock_guard lock(mutex);
            items.push_back({std::move(task), barrier});
            takeStartableLocked(toStart);
        }
        start(toStart);
    }

    // Moves the items that may start now out of the queue and counts them as running.
    void takeStartableLocked(std::vector<Item>& toStart) {
        if (kind == Kind::serial) {
            if (running == 0 && !items.empty()) {
                toStart.push_back(std::move(items.front()));
                items.pop_front();
                running = 1;
            }
            return;
        }
        while (!items.empty() && !barrierRunning) {
            if (items.front().barrier) {
                if (running > 0)
                    return;
                barrierRunning = true;
            }
            toStart.push_back(std::move(items.front()));
            items.pop_front();
            ++running;
            if (barrierRunning)
                return;
        }
    }

    // Each item runs on a worker of the pool; the worker then runs the item that its end lets start (the
    // next item of a serial queue) itself instead of handing it to another worker.
    void start(std::vector<Item>& toStart) {
        for (Item& item : toStart) {
            auto self = shared_from_this();
            ThreadPool::shared().submit([self, item = std::move(item)]() mutable {
                while (true) {
                    {
                        RunningScope scope(self.get());
                        item.task();
                        item.task = nullptr;
                    }
                    std::vector<Item> next = self->finished(item.barrier);
                    if (next.empty())
                        return;
                    item = std::move(next.front());
                    next.erase(next.begin());
                    self->start(next);
                }
            });
        }
    }

    // Counts the item as ended and returns the items that may start now.
    std::vector<Item> finished(bool barrier) {
        std::vector<Item> toStart;
        std::lock_guard lock(mutex);
        --running;
        if (barrier)
            barrierRunning = false;
        takeStartableLocked(toStart);
        return toStart;
    }

    bool isCurrent() const {
        if (isMain) {
            QCoreApplication* app = QCoreApplication::instance();
            return app && QThread::currentThread() == app->thread();
        }
        return std::find(runningQueues.begin(), runningQueues.end(), this) != runningQueues.end();
    }

    void sync(const Task& task, bool barrier) {
        if (isCurrent()) {
            RunningScope scope(this);
            task();
            return;
        }
        if (isMain) {
            QMetaObject::invokeMethod(
                mainReceiver(false),
                [&] {
                    RunningScope scope(this);
                    task();
                },
                Qt::BlockingQueuedConnection);
            return;
        }
        std::mutex doneMutex;
        std::condition_variable doneSignal;
        bool done = false;
        enqueue(
            [&] {
                task();
                std::lock_guard lock(doneMutex);
                done = true;
                doneSignal.notify_all();
            },
            barrier);
        std::unique_lock lock(doneMutex);
        doneSignal.wait(lock, [&] { return done; });
    }
};

DispatchQueue::DispatchQueue(const QString& label, Kind kind, QualityOfService)
    : m_impl(std::make_shared<Impl>()) {
    m_impl->label = label;
    m_impl->kind = kind;
}

DispatchQueue DispatchQueue::main() {
    static const std::shared_ptr<Impl> impl = [] {
        auto made = std::make_shared<Impl>();
        made->label = QStringLiteral("com.apple.main-thread");
        made->isMain = true;
        return made;
    }();
    return DispatchQueue(impl);
}

DispatchQueue DispatchQueue::global(QualityOfService qos) {
    static const std::array<DispatchQueue, 5> queues = {
        DispatchQueue(QStringLiteral("global-background"), Kind::concurrent, QualityOfService::background),
        DispatchQueue(QStringLiteral("global-utility"), Kind::concurrent, QualityOfService::utility),
        DispatchQueue(QStringLiteral("global-default"), Kind::concurrent, QualityOfService::standard),
        DispatchQueue(QStringLiteral("global-user-initiated"), Kind::concurrent,
                      QualityOfService::userInitiated),
        DispatchQueue(QStringLiteral("global-user-interactive"), Kind::concurrent,
                      QualityOfService::userInteractive),
    };
    return queues[static_cast<size_t>(qos)];
}

void DispatchQueue::async(Task task) const {
    m_impl->enqueue(std::move(task), false);
}

void DispatchQueue::async(const DispatchWorkItem& item) const {
    m_impl->enqueue([item] { item.perform(); }, false);
}

void DispatchQueue::asyncBarrier(Task task) const {
    m_impl->enqueue(std::move(task), true);
}

void DispatchQueue::sync(const Task& task) const {
    m_impl->sync(task, false);
}

void DispatchQueue::syncBarrier(const Task& task) const {
    m_impl->sync(task, true);
}

void DispatchQueue::asyncAfter(std::chrono::milliseconds delay, Task task) const {
    DispatchTimer::shared().schedule(delay, *this, std::move(task));
}

void DispatchQueue::asyncAfter(std::chrono::milliseconds delay, const DispatchWorkItem& item) const {
    asyncAfter(delay, [item] { item.perform(); });
}

void DispatchQueue::runMainUntilIdle() {
    runMainUntilIdle(std::chrono::steady_clock::time_point::max());
}

bool DispatchQueue::runMainUntilIdle(std::chrono::steady_clock::time_point deadline) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread())
        fatalError("DispatchQueue", QStringLiteral("the main queue was run off the main thread"));
    DeliveredWork delivered;
    app->installEventFilter(&delivered);
    // One round delivers what was posted before it began; deletions asked for outside any event loop are
    // delivered only when asked for by name.
    const auto round = [&delivered] {
        delivered.count = 0;
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return delivered.count > 0;
    };
    bool idle = false;
    for (;;) {
        if (round())
            continue;
        // The other queues' work may still post its answers here, or wait for the main queue (sync): waited
        // for a moment at a time.
        if (ThreadPool::shared().waitUntilIdle(std::chrono::milliseconds(10)) && !round()) {
            idle = true;
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            round();
            break;
        }
    }
    app->removeEventFilter(&delivered);
    return idle;
}

bool DispatchQueue::isCurrent() const {
    return m_impl->isCurrent();
}

DispatchQueue::ManualTime::ManualTime() {
    DispatchTimer::shared().setManual(true);
}

DispatchQueue::ManualTime::~ManualTime() {
    DispatchTimer::shared().setManual(false);
}

void DispatchQueue::ManualTime::advance(std::chrono::milliseconds by) {
    DispatchTimer::shared().advance(by);
}

QString DispatchQueue::label() const {
    return m_impl->label;
}

void DispatchQueue::concurrentPerform(qsizetype iterations, const std::function<void(qsizetype)>& block) {
    if (iterations <= 0)
        return;
    struct State {
        std::atomic<qsizetype> next = 0;
        std::atomic<qsizetype> left = 0;
        qsizetype count = 0;
        const std::function<void(qsizetype)>* block = nullptr;
        std::mutex mutex;
        std::condition_variable ended;
    };
    auto state = std::make_shared<State>();
    state->count = iterations;
    state->left = iterations;
    state->block = &block;
    // A helper that starts after every index was taken touches nothing of the caller's.
    const auto take = [](State& s) {
        for (qsizetype index = s.next.fetch_add(1); index < s.count; index = s.next.fetch_add(1)) {
            (*s.block)(index);
            if (s.left.fetch_sub(1) == 1) {
                std::lock_guard lock(s.mutex);
                s.ended.notify_all();
            }
        }
    };
    const qsizetype helpers = std::min<qsizetype>(iterations, std::max(1, QThread::idealThreadCount())) - 1;
    for (qsizetype i = 0; i < helpers; ++i)
        ThreadPool::shared().submit([state, take] { take(*state); });
    take(*state);
    std::unique_lock lock(state->mutex);
    state->ended.wait(lock, [&] { return state->left.load() == 0; });
}

} // namespace platform
