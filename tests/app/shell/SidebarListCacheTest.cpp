#include "app/shell/window/SidebarListCache.h"
#include "ShellTestSupport.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace shelltest;
using Kind = SidebarListCache::Kind;

namespace {

std::shared_ptr<StandInCoordinator> startedList(const QString& name) {
    auto coordinator = std::make_shared<StandInCoordinator>(
        platform::ViewController::make<platform::NavigationController>(), name);
    coordinator->start();
    return coordinator;
}

} // namespace

TEST(SidebarListCache, AListMadeAgainForAStaleIdIsNotTheOneEvicted) {
    SidebarListCache cache;
    auto gone = startedList(QStringLiteral("x"));
    cache.insert(Kind::series, QStringLiteral("x"), gone);
    cache.prune(Kind::series, {}); // x was deleted: its list goes, its id stays in the order
    testsupport::drainMainQueue(); // its screens are torn down on the next turn
    EXPECT_EQ(gone->screen->tearDowns, 1);
    EXPECT_EQ(cache.order(Kind::series), QStringList{QStringLiteral("x")});

    // The same id comes back (the series was restored), then five more lists are made.
    auto back = startedList(QStringLiteral("x"));
    cache.insert(Kind::series, QStringLiteral("x"), back);
    EXPECT_EQ(cache.order(Kind::series), QStringList{QStringLiteral("x")});
    for (const char* id : {"a", "b", "c", "d"})
        cache.insert(Kind::series, QLatin1String(id), startedList(QLatin1String(id)));
    EXPECT_EQ(cache.coordinator(Kind::series, QStringLiteral("x")), back);
    cache.insert(Kind::series, QStringLiteral("e"), startedList(QStringLiteral("e")));
    EXPECT_FALSE(cache.coordinator(Kind::series, QStringLiteral("x")));
    testsupport::drainMainQueue();
    EXPECT_EQ(back->screen->tearDowns, 1);
    EXPECT_EQ(cache.count(Kind::series), 5);
    EXPECT_EQ(cache.order(Kind::series).size(), 5);
}

TEST(SidebarListCache, ReadingStatusListsAreNeverEvictedOrPruned) {
    SidebarListCache cache;
    for (const char* id : {"to-read", "reading", "read"})
        cache.insert(Kind::readStatus, QLatin1String(id), startedList(QLatin1String(id)));
    cache.prune(Kind::readStatus, {});
    EXPECT_EQ(cache.count(Kind::readStatus), 3);
    EXPECT_TRUE(cache.order(Kind::readStatus).isEmpty());
    // Tags and series keep their own orders.
    cache.insert(Kind::tags, QStringLiteral("t"), startedList(QStringLiteral("t")));
    EXPECT_TRUE(cache.order(Kind::series).isEmpty());
    EXPECT_EQ(cache.order(Kind::tags), QStringList{QStringLiteral("t")});
}
