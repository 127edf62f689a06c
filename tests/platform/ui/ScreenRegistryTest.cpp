/*
 * Checks that the registry builds a new screen for each request under a registered pair of names,
 * and that a debouncer runs only its latest request. The debouncer case replaces real waiting with
 * manual time, moved on in steps that each end by draining the main queue.
 */
#include "platform/ui/ScreenRegistry.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/ui/Debouncer.h"
#include "support/TestEnvironment.h"

#include <QThread>
#include <gtest/gtest.h>

using namespace platform;
using namespace std::chrono_literals;

namespace {

class StatisticsScreen : public ViewController {};

// Constructed at namespace scope, so the pair is registered before the test body looks it up.
const ScreenRegistry::Registration registration(QStringLiteral("Statistic"),
                                                QStringLiteral("StatisticsScreen"),
                                                [] { return ViewController::make<StatisticsScreen>(); });

} // namespace

TEST(ScreenRegistry, MakesRegisteredScreensAndStopsOnUnknownNames) {
    auto& registry = ScreenRegistry::shared();
    EXPECT_TRUE(registry.contains(QStringLiteral("Statistic"), QStringLiteral("StatisticsScreen")));
    auto first = registry.instantiate(QStringLiteral("Statistic"), QStringLiteral("StatisticsScreen"));
    auto second = registry.instantiate(QStringLiteral("Statistic"), QStringLiteral("StatisticsScreen"));
    ASSERT_NE(std::dynamic_pointer_cast<StatisticsScreen>(first), nullptr);
    EXPECT_NE(first, second);
    // The first name differs by a single letter from the registered one. The call runs in a child
    // process, so its end leaves this test running.
    EXPECT_DEATH(registry.instantiate(QStringLiteral("Statistics"), QStringLiteral("StatisticsScreen")),
                 "doesn't contain a view controller with identifier 'StatisticsScreen'");
}

TEST(Debouncer, ANewRequestReplacesThePendingOne) {
    platform::DispatchQueue::ManualTime time;
    const auto pass = [&](std::chrono::milliseconds by) {
        time.advance(by);
        testsupport::drainMainQueue();
    };
    Debouncer debouncer(20ms);
    QStringList ran;
    debouncer.schedule([&] { ran << "a"; });
    pass(15ms);
    debouncer.schedule([&] { ran << "b"; }); // starts the delay afresh
    EXPECT_TRUE(debouncer.isPending());
    // Now at 30 ms: "a" was due at 20, but "b", scheduled at 15, is due at 35, which the next 5 ms
    // reach exactly.
    pass(15ms);
    EXPECT_TRUE(ran.isEmpty()); // "a" would have been due by now
    pass(5ms);
    EXPECT_EQ(ran, QStringList({"b"}));
    EXPECT_FALSE(debouncer.isPending());

    debouncer.schedule([&] { ran << "c"; });
    debouncer.cancel();
    EXPECT_FALSE(debouncer.isPending());
    {
        // Goes out of scope with its request pending; "d" must not run afterwards, though 60 ms
        // pass, well beyond both delays.
        Debouncer scoped(1ms);
        scoped.schedule([&] { ran << "d"; });
    }
    pass(60ms);
    EXPECT_EQ(ran, QStringList({"b"}));
}
