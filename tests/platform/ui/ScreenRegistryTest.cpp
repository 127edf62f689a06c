#include "platform/ui/ScreenRegistry.h"
#include "platform/ui/Debouncer.h"
#include "support/TestEnvironment.h"

#include <QThread>
#include <gtest/gtest.h>

using namespace platform;
using namespace std::chrono_literals;

namespace {

class StatisticsScreen : public ViewController {};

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
    EXPECT_DEATH(registry.instantiate(QStringLiteral("Statistics"), QStringLiteral("StatisticsScreen")),
                 "doesn't contain a view controller with identifier 'StatisticsScreen'");
}

TEST(Debouncer, ANewRequestReplacesThePendingOne) {
    Debouncer debouncer(20ms);
    QStringList ran;
    debouncer.schedule([&] { ran << "a"; });
    debouncer.schedule([&] { ran << "b"; });
    EXPECT_TRUE(debouncer.isPending());
    ASSERT_TRUE(testsupport::waitUntil([&] { return !ran.isEmpty(); }, 2000ms));
    testsupport::drainMainQueue();
    EXPECT_EQ(ran, QStringList({"b"}));
    EXPECT_FALSE(debouncer.isPending());

    debouncer.schedule([&] { ran << "c"; });
    debouncer.cancel();
    EXPECT_FALSE(debouncer.isPending());
    {
        Debouncer scoped(1ms);
        scoped.schedule([&] { ran << "d"; });
    }
    QThread::msleep(60);
    testsupport::drainMainQueue();
    EXPECT_EQ(ran, QStringList({"b"}));
}
