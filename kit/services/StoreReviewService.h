#pragma once
// The rating prompt rule: ask once the first start lies more than a day back, and after adding books only
// when the added-book count is a multiple of three. A desktop has no store prompt, so the request itself
// is a callback that does nothing unless one is given.

#include "kit/services/ReviewService.h"
#include "kit/services/UserCalendar.h"

#include <functional>

namespace platform {
class UserDefaults;
}

namespace shelvara {

class StoreReviewService : public ReviewService {
public:
    using RequestReview = std::function<void()>;

    // The standard preferences of the program, the system calendar and no request.
    StoreReviewService();
    StoreReviewService(platform::UserDefaults& defaults, UserCalendar calendar,
                       RequestReview requestReview = {});

    void showReview() override;
    void showReviewAtStartup() override;

    // Whether the first start (now, when none is stored) is earlier than the same moment of yesterday.
    bool firstStartIsMoreThanADayAgo() const;

private:
    void requestReview() const;

    platform::UserDefaults* m_defaults;
    UserCalendar m_calendar;
    RequestReview m_requestReview;
};

} // namespace shelvara
