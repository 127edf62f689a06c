/*
 * Checks that clock scopes stand in for the system's moment and zone. A scope acts from its
 * construction to the end of its block, so each expectation depends on its place among the braces.
 * A day is a moment's date in the zone then in force.
 */
#include "platform/core/Clock.h"

#include <QThread>
#include <gtest/gtest.h>

using platform::Clock;

namespace {
// Near enough to midnight UTC that zones disagree on the date: 08:30 on the 10th in Tokyo, 00:30
// on the 10th in Berlin, 18:30 on the 9th in New York.
const QDateTime lateEvening(QDate(2024, 3, 9), QTime(23, 30), QTimeZone::utc());
}

TEST(Clock, ScopesReplaceTheMomentAndTheZoneAndNest) {
    const QTimeZone tokyo("Asia/Tokyo");
    const QTimeZone newYork("America/New_York");
    ASSERT_TRUE(tokyo.isValid() && newYork.isValid());
    {
        auto outer = Clock::Scope::fixed(lateEvening, tokyo);
        EXPECT_EQ(Clock::now(), lateEvening);
        EXPECT_EQ(Clock::now().timeSpec(), Qt::UTC);
        EXPECT_EQ(Clock::timeZone(), tokyo);
        EXPECT_EQ(Clock::today(), QDate(2024, 3, 10)); // already the next morning in Tokyo
        {
            // Only the zone: the outer moment stays.
            Clock::Scope inner({}, newYork);
            EXPECT_EQ(Clock::now(), lateEvening);
            EXPECT_EQ(Clock::today(), QDate(2024, 3, 9));
        }
        EXPECT_EQ(Clock::timeZone(), tokyo);
        // Every thread sees the replaced clock.
        QDateTime seen;
        std::unique_ptr<QThread> thread(QThread::create([&] { seen = Clock::now(); }));
        thread->start();
        // The thread must have finished before seen is read here.
        thread->wait();
        EXPECT_EQ(seen, lateEvening);
    }
    const QDateTime before = QDateTime::currentDateTimeUtc();
    const QDateTime now = Clock::now();
    EXPECT_GE(now, before); // the system clock again
    EXPECT_LE(now.secsTo(QDateTime::currentDateTimeUtc()), 1);
    EXPECT_EQ(Clock::timeZone(), QTimeZone::systemTimeZone());
}

TEST(Clock, DaysOfMomentsFollowTheUsersZone) {
    Clock::Scope zone({}, QTimeZone("Europe/Berlin"));
    EXPECT_EQ(Clock::day(lateEvening), QDate(2024, 3, 10));
    // 13:00 in Berlin, so the date stays.
    EXPECT_EQ(Clock::day(QDateTime(QDate(2024, 3, 9), QTime(12, 0), QTimeZone::utc())), QDate(2024, 3, 9));
    EXPECT_FALSE(Clock::day(QDateTime()).isValid());
}
