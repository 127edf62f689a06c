#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/BackgroundThreads.h"
#include "platform/dispatch/DispatchGroup.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QThread>
#include <atomic>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

using namespace platform;
using namespace std::chrono_literals;

TEST(DispatchQueue, SerialQueueRunsItemsOneAtATimeInOrder) {
    DispatchQueue queue(QStringLiteral("serial"));
    std::vector<int> order;
    std::atomic<int> concurrent{0};
    std::atomic<int> maxConcurrent{0};
    DispatchGroup group;
    for (int i = 0; i < 200; ++i) {
        group.async(queue, [&, i] {
            const int now = ++concurrent;
            maxConcurrent = std::max(maxConcurrent.load(), now);
            order.push_back(i);
            --concurrent;
        });
    }
    ASSERT_TRUE(group.wait(testsupport::patience));
    EXPECT_EQ(maxConcurrent.load(), 1);
    ASSERT_EQ(order.size(), 200u);
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ(order[i], i);
}

TEST(DispatchQueue, BarrierRunsAloneBetweenEarlierAndLaterItems) {
    DispatchQueue queue(QStringLiteral("concurrent"), DispatchQueue::Kind::concurrent);
    std::mutex mutex;
    std::vector<QString> log;
    std::atomic<int> running{0};
    std::atomic<bool> overlapDuringBarrier{false};
    // The first readers hold on until the barrier and the last reader are queued behind them.
    std::promise<void> open;
    const std::shared_future<void> gate = open.get_future().share();
    DispatchGroup group;
    auto reader = [&](const QString& name) {
        return [&, name] {
            ++running;
            gate.wait();
            {
                std::lock_guard lock(mutex);
                log.push_back(name);
            }
            --running;
        };
    };
    group.async(queue, reader(QStringLiteral("r1")));
    group.async(queue, reader(QStringLiteral("r2")));
    ASSERT_TRUE(testsupport::waitUntil([&] { return running.load() == 2; })); // side by side
    group.enter();
    queue.asyncBarrier([&] {
        if (running.load() != 0)
            overlapDuringBarrier = true;
        {
            std::lock_guard lock(mutex);
            log.push_back(QStringLiteral("barrier"));
        }
        group.leave();
    });
    group.async(queue, reader(QStringLiteral("r3")));
    open.set_value();
    ASSERT_TRUE(group.wait(testsupport::patience));
    EXPECT_FALSE(overlapDuringBarrier);
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[2], QStringLiteral("barrier"));
    EXPECT_EQ(log[3], QStringLiteral("r3"));
}

TEST(DispatchQueue, SyncFromInsideTheSameQueueRunsInline) {
    DispatchQueue queue(QStringLiteral("reentrant"));
    int value = 0;
    queue.sync([&] {
        EXPECT_TRUE(queue.isCurrent());
        queue.sync([&] { value = 42; });
    });
    EXPECT_EQ(value, 42);
    EXPECT_FALSE(queue.isCurrent());
}

TEST(DispatchQueue, NestedSyncAcrossQueuesDoesNotDeadlock) {
    // Many items block on another queue at once; the pool must grow instead of starving.
    DispatchQueue outer(QStringLiteral("outer"), DispatchQueue::Kind::concurrent);
    DispatchQueue inner(QStringLiteral("inner"));
    std::atomic<int> done{0};
    DispatchGroup group;
    for (int i = 0; i < 64; ++i)
        group.async(outer, [&] { inner.sync([&] { ++done; }); });
    ASSERT_TRUE(group.wait(testsupport::patience));
    EXPECT_EQ(done.load(), 64);
}

TEST(DispatchQueue, ItemsWaitingForLaterItemsEachGetAWorker) {
    // Each item waits until the one queued after it has started: every item needs a worker of its own,
    // whether the pool's workers are busy, just finished and still awake, or asleep. Rounds follow each
    // other closely and are queued from several threads, so that items meet workers in each of those states.
    DispatchQueue queue(QStringLiteral("chain"), DispatchQueue::Kind::concurrent);
    for (int round = 0; round < 20; ++round) {
        constexpr int count = 24;
        std::vector<std::promise<void>> started(count);
        std::vector<std::shared_future<void>> seen;
        for (auto& promise : started)
            seen.push_back(promise.get_future().share());
        DispatchGroup group;
        std::vector<std::thread> senders;
        for (int sender = 0; sender < 3; ++sender)
            senders.emplace_back([&, sender] {
                for (int i = sender; i < count; i += 3)
                    group.async(queue, [&, i] {
                        started[size_t(i)].set_value();
                        if (i + 1 < count)
                            seen[size_t(i) + 1].wait();
                    });
            });
        for (auto& sender : senders)
            sender.join();
        ASSERT_TRUE(group.wait(testsupport::patience)) << "round " << round;
    }
}

TEST(DispatchQueue, ConcurrentPerformRunsEachIndexOnceAndReturnsWhenAllHaveEnded) {
    for (const qsizetype iterations : {qsizetype(0), qsizetype(1), qsizetype(3), qsizetype(500)}) {
        const std::unique_ptr<std::atomic<int>[]> runs(new std::atomic<int>[size_t(iterations) + 1]());
        std::atomic<int> running = 0;
        std::mutex mutex;
        std::set<std::thread::id> threads;
        DispatchQueue::concurrentPerform(iterations, [&](qsizetype index) {
            ++running;
            {
                std::lock_guard lock(mutex);
                threads.insert(std::this_thread::get_id());
            }
            std::this_thread::sleep_for(100us); // long enough for helpers to join in
            ++runs[size_t(index)];
            --running;
        });
        EXPECT_EQ(running.load(), 0) << iterations << " iterations: returned while one still ran";
        for (qsizetype i = 0; i < iterations; ++i) {
            EXPECT_EQ(runs[size_t(i)].load(), 1) << "index " << i << " of " << iterations;
        }
        if (iterations == 500 && QThread::idealThreadCount() > 1) {
            EXPECT_GT(threads.size(), size_t(1)) << "the pool helped";
        }
    }
    // Called from every worker of a busy pool at once, each call still ends: its own thread takes the
    // indexes nobody else comes for.
    DispatchQueue queue(QStringLiteral("nested"), DispatchQueue::Kind::concurrent);
    DispatchGroup group;
    std::atomic<int> total = 0;
    for (int outer = 0; outer < 64; ++outer)
        group.async(queue, [&] { DispatchQueue::concurrentPerform(16, [&](qsizetype) { ++total; }); });
    ASSERT_TRUE(group.wait(testsupport::patience));
    EXPECT_EQ(total.load(), 64 * 16);
}

TEST(DispatchQueue, MainQueueRunsOnTheGuiThreadInOrder) {
    std::vector<int> order;
    std::atomic<bool> onGui{true};
    std::thread worker([&] {
        for (int i = 0; i < 10; ++i)
            DispatchQueue::main().async([&, i] {
                if (!DispatchQueue::main().isCurrent())
                    onGui = false;
                order.push_back(i);
            });
    });
    worker.join();
    ASSERT_TRUE(testsupport::waitUntil([&] { return order.size() == 10; }));
    EXPECT_TRUE(onGui);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(order[i], i);
}

// A program whose event loop has returned runs what is still queued for its main thread before the
// application object goes: items that queue the next, background work that waits for the main queue and
// answers there afterwards, and deletions asked for outside any event loop.
TEST(DispatchQueue, RunningTheMainQueueUntilIdleLeavesNothingQueued) {
    int chained = 0;
    std::function<void()> next = [&] {
        if (++chained < 50)
            DispatchQueue::main().async(next);
    };
    DispatchQueue::main().async(next);
    std::atomic<bool> synced{false};
    bool answered = false;
    DispatchQueue::global().async([&] {
        DispatchQueue::main().sync([&] { synced = true; });
        DispatchQueue::main().async([&] { answered = true; });
    });
    QPointer<QObject> deletedHere = new QObject;
    QPointer<QObject> deletedByAnItem = new QObject;
    deletedHere->deleteLater();
    DispatchQueue::main().async([&] { deletedByAnItem->deleteLater(); });

    DispatchQueue::runMainUntilIdle();
    EXPECT_EQ(chained, 50);
    EXPECT_TRUE(synced);
    EXPECT_TRUE(answered);
    EXPECT_TRUE(deletedHere.isNull());
    EXPECT_TRUE(deletedByAnItem.isNull());
}

TEST(DispatchQueue, DelayedItemsRunAfterTheirDelayAndCancelledOnesNever) {
    DispatchQueue::ManualTime time;
    std::vector<QString> ran;
    DispatchWorkItem cancelled([&] { ran.push_back(QStringLiteral("cancelled")); });
    DispatchQueue::main().asyncAfter(30ms, cancelled);
    DispatchQueue::main().asyncAfter(60ms, [&] { ran.push_back(QStringLiteral("late")); });
    DispatchQueue::main().asyncAfter(10ms, [&] { ran.push_back(QStringLiteral("early")); });
    cancelled.cancel();
    time.advance(9ms);
    testsupport::drainMainQueue();
    EXPECT_TRUE(ran.empty()); // nothing before its time
    time.advance(1ms);
    testsupport::drainMainQueue();
    EXPECT_EQ(ran, std::vector<QString>{QStringLiteral("early")});
    time.advance(49ms);
    testsupport::drainMainQueue();
    EXPECT_EQ(ran.size(), 1u); // the cancelled item's time came and went
    time.advance(1ms);
    testsupport::drainMainQueue();
    EXPECT_EQ(ran, (std::vector<QString>{QStringLiteral("early"), QStringLiteral("late")}));
}

TEST(DispatchQueue, DelayedItemsRunOnTheRealClockWithoutManualTime) {
    std::atomic<bool> ran{false};
    const auto start = std::chrono::steady_clock::now();
    DispatchQueue::main().asyncAfter(20ms, [&] { ran = true; });
    ASSERT_TRUE(testsupport::waitUntil([&] { return ran.load(); }));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 20ms);
}

namespace {

// The names of the process's threads that belong to the queues.
std::vector<std::string> queueThreads() {
    std::vector<std::string> names;
    for (const QString& task :
         QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile name(QStringLiteral("/proc/self/task/%1/comm").arg(task));
        if (name.open(QIODevice::ReadOnly))
            if (const QByteArray read = name.readAll().trimmed(); read.startsWith("dispatch-"))
                names.push_back(read.toStdString());
    }
    return names;
}

} // namespace

// A program's end: the items under way and those waiting finish, every thread of the queues ends and is
// joined, delayed items no longer come, and later items run on the thread that queues them. A process of
// its own, since the queues stay so.
TEST(DispatchQueue, EndingTheBackgroundThreadsFinishesTheWorkAndJoinsEveryThread) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::atomic<int> finished{0};
            std::atomic<bool> delayedRan{false};
            DispatchQueue serial(QStringLiteral("serial"));
            DispatchQueue concurrent(QStringLiteral("concurrent"), DispatchQueue::Kind::concurrent);
            for (int i = 0; i < 8; ++i) {
                concurrent.async([&] {
                    std::this_thread::sleep_for(20ms);
                    ++finished;
                });
                serial.async([&] { ++finished; });
            }
            serial.asyncAfter(std::chrono::hours(1), [&] { delayedRan = true; });
            // The workers and the timer name their threads as they start.
            if (!testsupport::waitUntil([] { return queueThreads().size() >= 2; }))
                ::_exit(3);
            if (!BackgroundThreads::end(std::chrono::steady_clock::now() + testsupport::patience))
                ::_exit(4);
            if (finished.load() != 16)
                ::_exit(5);
            if (!queueThreads().empty())
                ::_exit(6);
            serial.asyncAfter(1ms, [&] { delayedRan = true; });
            std::this_thread::sleep_for(50ms);
            if (delayedRan.load())
                ::_exit(7);
            const std::thread::id caller = std::this_thread::get_id();
            std::thread::id ranOn;
            concurrent.async([&] { ranOn = std::this_thread::get_id(); });
            if (ranOn != caller || !queueThreads().empty())
                ::_exit(8);
            ::_exit(0);
        },
        testing::ExitedWithCode(0), "");
}

// Work that is still under way at the deadline is not waited for any longer.
TEST(DispatchQueue, EndingTheBackgroundThreadsGivesUpOnWorkThatRunsPastTheDeadline) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::promise<void> release;
            std::shared_future<void> released = release.get_future().share();
            DispatchQueue(QStringLiteral("held")).async([released] { released.wait(); });
            const auto asked = std::chrono::steady_clock::now();
            if (BackgroundThreads::end(asked + 50ms))
                ::_exit(3);
            if (std::chrono::steady_clock::now() - asked > testsupport::patience)
                ::_exit(4);
            release.set_value();
            ::_exit(0);
        },
        testing::ExitedWithCode(0), "");
}

TEST(DispatchGroup, NotifyRunsOnceAfterTheLastLeave) {
    // The notification goes to a serial queue: an empty sync item behind it shows whether it was sent.
    DispatchQueue queue(QStringLiteral("notified"));
    const auto flush = [&] { queue.sync([] {}); };
    DispatchGroup group;
    std::atomic<int> notified{0};
    group.enter();
    group.enter();
    group.notify(queue, [&] { ++notified; });
    group.leave();
    flush();
    EXPECT_EQ(notified.load(), 0);
    group.leave();
    flush();
    EXPECT_EQ(notified.load(), 1);
    group.leave(); // unmatched: ignored, never a second notification
    flush();
    EXPECT_EQ(notified.load(), 1);
    EXPECT_TRUE(group.wait(10ms));
}
