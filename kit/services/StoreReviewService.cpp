/*
 * Combines the stored first start and the added-book count with the calendar's clock to decide
 * whether to run the request callback. Nothing is written back, so repeated calls may ask again.
 */
#include "kit/services/StoreReviewService.h"

#include "kit/model/Preferences.h"
#include "platform/core/UserDefaults.h"

namespace shelvara {

StoreReviewService::StoreReviewService()
    : StoreReviewService(platform::UserDefaults::standard(), UserCalendar()) {}

StoreReviewService::StoreReviewService(platform::UserDefaults& defaults, UserCalendar calendar,
                                       RequestReview requestReview)
    : m_defaults(&defaults), m_calendar(std::move(calendar)), m_requestReview(std::move(requestReview)) {}

// With now at noon, a first start at 11:59:59 yesterday gives 1000 ms and passes; exactly noon
// gives 0 and does not. Without a stored start the difference is negative.
bool StoreReviewService::firstStartIsMoreThanADayAgo() const {
    const QDateTime now = m_calendar.now();
    const QDateTime firstStart = Preferences(*m_defaults).firstAppStart().value_or(now);
    const QDateTime dayBefore = m_calendar.addingDays(-1, now).value_or(now);
    return firstStart.msecsTo(dayBefore) > 0;
}

// A count of zero also passes the multiple-of-three test.
void StoreReviewService::showReview() {
    const qint64 count = Preferences(*m_defaults).addedBooksCount();
    if (count % 3 == 0 && firstStartIsMoreThanADayAgo())
        requestReview();
}

void StoreReviewService::showReviewAtStartup() {
    if (firstStartIsMoreThanADayAgo())
        requestReview();
}

void StoreReviewService::requestReview() const {
    if (m_requestReview)
        m_requestReview();
}

} // namespace shelvara
