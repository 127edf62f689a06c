/*
 * Checks when the review service calls its request callback: at startup, after a book was added,
 * and when it was given none. The fixture keeps preferences in a temporary file, holds the clock
 * at one moment and counts the calls. Each case takes a new fixture, so neither counter nor
 * preferences carry over.
 */
#include "kit/services/StoreReviewService.h"

#include "kit/model/Preferences.h"
#include "platform/core/UserDefaults.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace shelvara;

namespace {

// Must stay above now, which is built from it: globals of one file are initialised in order of
// declaration.
const QTimeZone rome("Europe/Rome");
const QDateTime now(QDate(2024, 3, 15), QTime(14, 30), rome);

// Members are initialised in this order, so defaults has to precede service, which takes it. The
// callback captures this, so a fixture must not be copied or moved.
struct ReviewFixture {
    platform::UserDefaults defaults{testsupport::makeTempDir() + QStringLiteral("/prefs.json")};
    int requests = 0;
    StoreReviewService service{defaults, UserCalendar([] { return now; }, rome), [this] { ++requests; }};

    void setFirstStart(std::optional<QDateTime> date) { Preferences(defaults).setFirstAppStart(date); }
    // No count removes the key, which tests a missing value rather than a stored 0.
    void setCount(std::optional<qint64> count) {
        if (count)
            Preferences(defaults).setAddedBooksCount(*count);
        else
            defaults.remove(QString(Preferences::addedBooksCountKey));
    }
};

} // namespace

TEST(StoreReviewService, StartupAsksOnceTheFirstStartIsMoreThanADayBack) {
    struct Case {
        const char* name;
        std::optional<QDateTime> firstStart;
        bool asks;
    };
    // The limit itself does not ask: with now at 14:30 on 15 March, a first start at 14:30 on 14
    // March gives no request, one at 14:29 does.
    const Case cases[] = {
        {"never started", std::nullopt, false},
        {"moments ago", now.addSecs(-5), false},
        {"a few hours ago", now.addSecs(-5 * 3600), false},
        {"exactly a day ago", now.addDays(-1), false},
        {"a day and a minute ago", now.addDays(-1).addSecs(-60), true},
        {"two days ago", now.addDays(-2), true},
        {"in the future", now.addDays(3), false},
    };
    for (const Case& c : cases) {
        ReviewFixture fixture;
        fixture.setFirstStart(c.firstStart);
        fixture.service.showReviewAtStartup();
        EXPECT_EQ(fixture.requests, c.asks ? 1 : 0) << c.name;
    }
}

TEST(StoreReviewService, AfterAddingABookAsksOnEveryThirdBook) {
    struct Case {
        std::optional<qint64> count;
        bool asks;
    };
    // Multiples of three ask, and a missing count behaves like 0.
    const Case cases[] = {{std::nullopt, true}, {0, true}, {1, false}, {2, false}, {3, true},
                          {4, false},           {6, true}};
    for (const Case& c : cases) {
        ReviewFixture fixture;
        fixture.setFirstStart(now.addDays(-2));
        fixture.setCount(c.count);
        fixture.service.showReview();
        EXPECT_EQ(fixture.requests, c.asks ? 1 : 0) << (c.count ? *c.count : -1);
    }
    // A count of 3 would ask, but a first start one minute back holds the request off: both
    // conditions must be met.
    ReviewFixture recent;
    recent.setFirstStart(now.addSecs(-60));
    recent.setCount(3);
    recent.service.showReview();
    EXPECT_EQ(recent.requests, 0);
}

TEST(StoreReviewService, WithoutARequestCallbackNothingHappens) {
    platform::UserDefaults defaults(testsupport::makeTempDir() + QStringLiteral("/prefs.json"));
    Preferences(defaults).setFirstAppStart(now.addDays(-10));
    // The first start is ten days back and the missing count counts as 0, so only the absent
    // callback keeps a request from being made.
    StoreReviewService service(defaults, UserCalendar([] { return now; }, rome));
    EXPECT_TRUE(service.firstStartIsMoreThanADayAgo());
    service.showReview();
    service.showReviewAtStartup();
}
