#include "app/shell/flow/StoreChangeReload.h"
#include "kit/persistence/NotificationCenterName.h"
#include "platform/dispatch/DispatchQueue.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>
#include <thread>

using namespace shelvara;

namespace {

struct Screen {
    bool visible = false;
    bool isVisible() const { return visible; }
};

// A presenter that follows the library's changes for its screen and counts its reloads.
class Follower : public std::enable_shared_from_this<Follower> {
public:
    explicit Follower(platform::NotificationCenter& center) {
        m_storeChanges.follow(center, *this, m_screen, [this] { ++reloads; });
    }
    void attach(const std::shared_ptr<Screen>& screen) { m_screen = screen; }
    void viewDidAppear() { m_storeChanges.reloadIfPending(); }
    bool pending() const { return m_storeChanges.pending(); }
    int reloads = 0;

private:
    std::weak_ptr<Screen> m_screen;
    StoreChangeReload m_storeChanges;
};

// The repository posts its notice from a store queue.
void postFromAnotherThread(platform::NotificationCenter& center) {
    std::thread([&center] { postNotification(center, NotificationCenterName::booksDidUpdate); }).join();
}

TEST(StoreChangeReload, ReloadsAtOnceWhileShownAndOnceOnAppearingAfterChangesWhileHidden) {
    platform::NotificationCenter center;
    auto follower = std::make_shared<Follower>(center);
    auto screen = std::make_shared<Screen>();
    follower->attach(screen);

    screen->visible = true;
    postFromAnotherThread(center);
    EXPECT_EQ(follower->reloads, 0) << "reloaded off the main queue";
    testsupport::drainMainQueue();
    EXPECT_EQ(follower->reloads, 1);
    EXPECT_FALSE(follower->pending());

    // Hidden: changes wait, and several make one reload when the screen appears.
    screen->visible = false;
    postFromAnotherThread(center);
    postFromAnotherThread(center);
    testsupport::drainMainQueue();
    EXPECT_EQ(follower->reloads, 1);
    EXPECT_TRUE(follower->pending());
    follower->viewDidAppear();
    EXPECT_EQ(follower->reloads, 2);
    EXPECT_FALSE(follower->pending());
    follower->viewDidAppear();
    EXPECT_EQ(follower->reloads, 2) << "an appearance without a change in between reloads nothing";

    // Before its screen is attached, a change waits for it too.
    auto early = std::make_shared<Follower>(center);
    postFromAnotherThread(center);
    testsupport::drainMainQueue();
    EXPECT_EQ(early->reloads, 0);
    EXPECT_TRUE(early->pending());
}

TEST(StoreChangeReload, APresenterGoneBeforeTheNoticeReachesTheMainQueueIsNotCalled) {
    platform::NotificationCenter center;
    auto follower = std::make_shared<Follower>(center);
    auto screen = std::make_shared<Screen>();
    screen->visible = true;
    follower->attach(screen);
    std::weak_ptr<Follower> weak = follower;

    postFromAnotherThread(center); // queued for the main queue, holding the presenter weakly
    follower.reset();
    EXPECT_TRUE(weak.expired());
    testsupport::drainMainQueue();
    // The registration ended with the presenter: a later notice reaches nobody.
    postFromAnotherThread(center);
    testsupport::drainMainQueue();
}

} // namespace
