/*
 * Checks HapticFeedbackService through the events it records and the notices it hands to a
 * presenter. The two outputs follow different rules: events depend on the enabled flag, while the
 * notice for a failed operation appears either way, unless the screen has already told the user.
 * Each event pairs a kind with the number of the generator that played it, so the press test can
 * follow one generator from begin to end.
 */
#include "kit/services/HapticFeedbackService.h"

#include "Printers.h"

#include <gtest/gtest.h>

using namespace shelvara;
using Kind = FeedbackEvent::Kind;

namespace {

enum class FeedbackResultError { failed };

struct Notices {
    QStringList texts;
    QStringList details;
    // The returned function keeps a pointer to this object, so a Notices must stay in place and
    // outlive the service. The tests declare it before the service, which is therefore destroyed
    // first.
    HapticFeedbackService::NoticePresenter presenter() {
        return [this](const QString& text, const QString& detail) {
            texts.append(text);
            details.append(detail);
        };
    }
};

} // namespace

TEST(HapticFeedbackService, DisabledServicePlaysNothing) {
    HapticFeedbackService service(false);
    service.feedbackOnTap();
    service.feedbackOnBeginPress();
    service.feedbackOnEndPress();
    service.feedback(true);
    EXPECT_TRUE(service.events().isEmpty());
    // Being disabled also stops generators from being created, not only events from being
    // recorded.
    EXPECT_EQ(service.generatorsCreated(), 0);
    EXPECT_FALSE(service.selectionFeedbackGenerator());
}

TEST(HapticFeedbackService, OperationResultsGiveSuccessOrError) {
    Notices notices;
    HapticFeedbackService service(true, notices.presenter());
    service.feedback(true);
    service.feedback(false);
    service.feedback(
        platform::fail(platform::Error(FeedbackResultError::failed, QStringLiteral("disk full"))));
    // The numbers run 1, 2, 3 because each result takes a generator of its own.
    EXPECT_EQ(service.events(),
              (QList<FeedbackEvent>{{Kind::success, 1}, {Kind::error, 2}, {Kind::error, 3}}));
    // Only the failures show a notice; an error passes its text on as the detail.
    ASSERT_EQ(notices.texts.size(), 2);
    EXPECT_EQ(notices.texts[0], QStringLiteral("The action could not be completed."));
    // A plain false carries no text, so its detail is an empty string.
    EXPECT_EQ(notices.details, (QStringList{QString(), QStringLiteral("disk full")}));
}

TEST(HapticFeedbackService, FailureNoticeIsShownEvenWithHapticsOff) {
    Notices notices;
    HapticFeedbackService service(false, notices.presenter());
    service.feedback(true);
    service.feedback(false);
    EXPECT_TRUE(service.events().isEmpty());
    // The success gives no notice, so the one counted here belongs to the failure.
    EXPECT_EQ(notices.texts.size(), 1);
}

TEST(HapticFeedbackService, AFailureTheScreenToldItselfPlaysButShowsNoSecondNotice) {
    for (const bool enabled : {true, false}) {
        SCOPED_TRACE(enabled ? "haptics on" : "haptics off");
        Notices notices;
        // A new service for each round starts the generator numbers at 1 again.
        HapticFeedbackService service(enabled, notices.presenter());
        service.feedbackToldByScreen(true);
        service.feedbackToldByScreen(
            platform::fail(platform::Error(FeedbackResultError::failed, QStringLiteral("locked"))));
        EXPECT_EQ(service.events(), enabled ? (QList<FeedbackEvent>{{Kind::success, 1}, {Kind::error, 2}})
                                            : QList<FeedbackEvent>());
        EXPECT_TRUE(notices.texts.isEmpty());
    }
}

TEST(HapticFeedbackService, PressesKeepTheirGenerator) {
    HapticFeedbackService service(true);
    service.feedbackOnTap();
    EXPECT_FALSE(service.selectionFeedbackGenerator()); // a tap keeps no generator

    // Switched off during a press: the end still ticks, with the generator of the begin.
    service.feedbackOnBeginPress();
    service.setIsEnabled(false);
    service.feedbackOnEndPress();
    // The tap used generator 1. The press took 2 at its begin and plays it again at its end, hence
    // 2 twice.
    EXPECT_EQ(service.events(),
              (QList<FeedbackEvent>{
                  {Kind::selectionChanged, 1}, {Kind::selectionChanged, 2}, {Kind::selectionChanged, 2}}));
    EXPECT_FALSE(service.selectionFeedbackGenerator());

    // Two begins: the second generator replaces the first, and one end ticks once.
    service.setIsEnabled(true);
    service.feedbackOnBeginPress();
    service.feedbackOnBeginPress();
    // Numbers 1 and 2 are used up, so the two begins take 3 and 4, and the later one is held.
    EXPECT_EQ(service.selectionFeedbackGenerator(), 4);
    service.feedbackOnEndPress();
    service.feedbackOnEndPress(); // an end without a begin does nothing
    // Skips the three events checked above; two begins and one effective end are left.
    EXPECT_EQ(service.events().mid(3),
              (QList<FeedbackEvent>{
                  {Kind::selectionChanged, 3}, {Kind::selectionChanged, 4}, {Kind::selectionChanged, 4}}));
}
