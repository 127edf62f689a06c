/*
 * Checks the names under which changes are announced, within one process and between processes,
 * and how the announcements reach their observers. The local centre calls its observers before the
 * post returns. The shared Darwin centre calls them on its own queue, so those tests wait for
 * results and guard what the handlers write. Posting between processes and widget reloads go over
 * the session bus, and their tests are skipped where there is none. The shared centres last for
 * the whole process, so state left in them would carry over to other tests.
 */
#include "PersistenceTestSupport.h"

#include "kit/persistence/DarwinNotificationCenter.h"
#include "kit/persistence/NotificationCenterName.h"
#include "kit/persistence/ProcessKind.h"
#include "kit/persistence/SessionBus.h"
#include "kit/persistence/WidgetCenter.h"
#include "support/TestEnvironment.h"

#include <QThread>
#include <gtest/gtest.h>
#include <mutex>

using namespace shelvara;
using namespace persistencetest;
using namespace std::chrono_literals;

namespace {

TEST(NotificationCenterName, RawValueRoundTrip) {
    // Both directions are compared with the literal text, since a round trip alone would also pass
    // with a changed name. The match is exact: the same text with capitals gives no name.
    EXPECT_EQ(rawValue(NotificationCenterName::booksDidUpdate),
              u"com.quandrel.library.notificationcenter.booksdidupdate"_qs);
    EXPECT_EQ(
        notificationCenterNameFromRawValue(u"com.quandrel.library.notificationcenter.booksdidupdate"_qs),
        NotificationCenterName::booksDidUpdate);
    EXPECT_EQ(
        notificationCenterNameFromRawValue(u"com.quandrel.library.notificationcenter.BooksDidUpdate"_qs),
        std::nullopt);

    // A centre of its own keeps the post from reaching observers registered elsewhere.
    platform::NotificationCenter center;
    int seen = 0;
    // The integer's value is irrelevant; the object serves as the observer's identity, and the
    // test keeps it alive while notifications are expected.
    auto observer = std::make_shared<int>(0);
    addObserver(center, NotificationCenterName::booksDidUpdate, observer,
                [&](const platform::Notification&) { ++seen; });
    postNotification(center, NotificationCenterName::booksDidUpdate);
    EXPECT_EQ(seen, 1);
}

TEST(DarwinNotification, SaveNamesFollowTheProcessKind) {
    // The expectations below hold only if the process starts out as the application, so this is
    // checked first.
    ASSERT_FALSE(isAppExtension());
    EXPECT_EQ(DarwinNotification::Name::didSaveManagedObjectContextLocally().rawValue(),
              u"com.quandrel.shelvara.app-did-save"_qs);
    EXPECT_EQ(DarwinNotification::Name::didSaveManagedObjectContextExternally().rawValue(),
              u"com.quandrel.shelvara.extension-did-save"_qs);
    // After the switch the two names change places, which shows that they are worked out from the
    // current kind on each call and not fixed at first use. What one kind calls local, the other
    // calls external, so each hears the other.
    setIsAppExtension(true);
    EXPECT_EQ(DarwinNotification::Name::didSaveManagedObjectContextLocally().rawValue(),
              u"com.quandrel.shelvara.extension-did-save"_qs);
    EXPECT_EQ(DarwinNotification::Name::didSaveManagedObjectContextExternally().rawValue(),
              u"com.quandrel.shelvara.app-did-save"_qs);
    // The kind is shared by the whole process and must be put back. The checks before this line
    // are EXPECTs, which do not leave the test, so the reset is reached even when one fails.
    setIsAppExtension(false);
}

TEST(DarwinNotificationCenter, RegistersRemovesAndForgetsReleasedObservers) {
    auto& center = DarwinNotificationCenter::shared();
    const DarwinNotification::Name first(u"test.first"_qs);
    const DarwinNotification::Name second(u"test.second"_qs);
    auto observer = std::make_shared<int>(1);
    // The handlers add 1, 100 and 1000, so the total tells which of them ran: 1 is the first
    // alone, 101 would include the duplicate, and 1001 the released observer. It is atomic because
    // the handlers run on another thread.
    std::atomic<int> calls{0};
    center.addObserver(observer, first, [&](const DarwinNotification&) { ++calls; });
    center.addObserver(observer, first, [&](const DarwinNotification&) { calls += 100; }); // equal: kept once
    center.addObserver(observer, second, [&](const DarwinNotification&) { ++calls; });
    EXPECT_TRUE(center.isObserver(observer.get()));
    EXPECT_TRUE(center.isObserver(observer.get(), first));
    EXPECT_FALSE(center.isObserver(observer.get(), DarwinNotification::Name(u"test.other"_qs)));

    center.deliver(first.rawValue());
    // Waiting for at least 1 only shows that delivery began. The exact count is meaningful after
    // the next call, which returns once the queue has caught up; a duplicate handler might
    // otherwise still be on its way.
    ASSERT_TRUE(testsupport::waitUntil([&] { return calls.load() >= 1; }));
    center.isObserver(observer.get()); // the queue has run everything before it
    EXPECT_EQ(calls.load(), 1);

    // Removal with a name ends that one registration and leaves the second in place; removal
    // without a name ends whatever is left.
    center.removeObserver(observer.get(), first);
    EXPECT_FALSE(center.isObserver(observer.get(), first));
    EXPECT_TRUE(center.isObserver(observer.get(), second));
    center.removeObserver(observer.get());
    EXPECT_FALSE(center.isObserver(observer.get()));

    auto released = std::make_shared<int>(2);
    // The address is kept only to ask about the observer later and is never dereferenced, as the
    // object is freed two lines below.
    const void* key = released.get();
    center.addObserver(released, first, [&](const DarwinNotification&) { calls += 1000; });
    // This must be the last hold: if the centre kept the observer alive, the delivery would add
    // 1000. Asking isObserver before reading the total also lets the queue finish first.
    released.reset();
    center.deliver(first.rawValue());
    EXPECT_FALSE(center.isObserver(key));
    EXPECT_EQ(calls.load(), 1);
}

TEST(DarwinNotificationCenter, PostsReachEveryProcessOfTheGroupThisOneIncluded) {
    if (!SessionBus::shared().isAvailable())
        GTEST_SKIP() << "no session bus";
    auto& center = DarwinNotificationCenter::shared();
    const DarwinNotification::Name name(u"test.posted"_qs);
    auto observer = std::make_shared<int>(0);
    std::mutex mutex;
    std::vector<QString> received;
    QThread* handlerThread = nullptr;
    center.addObserver(observer, name, [&](const DarwinNotification& notification) {
        std::lock_guard lock(mutex);
        received.push_back(notification.name.rawValue());
        handlerThread = QThread::currentThread();
    });
    // Waits until the registration has gone through the centre's queue, so that the post cannot
    // overtake it.
    center.isObserver(observer.get());
    center.postNotification(name);
    // The lock is taken anew for each look and released in between, so the handler can get in to
    // record the notification.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        std::lock_guard lock(mutex);
        return !received.empty();
    }));
    std::lock_guard lock(mutex);
    EXPECT_EQ(received.front(), name.rawValue());
    EXPECT_NE(handlerThread, QThread::currentThread()); // handlers run on the centre's queue
    center.removeObserver(observer.get());
}

TEST(WidgetCenter, ReloadRequestsReachListeners) {
    if (!SessionBus::shared().isAvailable())
        GTEST_SKIP() << "no session bus";
    std::atomic<int> reloads{0};
    WidgetCenter::shared().listen([&] { ++reloads; });
    // The count belongs to the shared centre and may already be above 0, so only the difference is
    // checked.
    const quint64 before = WidgetCenter::shared().requestCount();
    WidgetCenter::shared().reloadAllTimelines();
    EXPECT_EQ(WidgetCenter::shared().requestCount(), before + 1);
    // The request is counted by the time the call returns, but the listener hears of it later,
    // hence the wait.
    EXPECT_TRUE(testsupport::waitUntil([&] { return reloads.load() >= 1; }));
}

} // namespace
