#pragma once
// Decides when to ask for the application-store rating prompt: after a book was added to a list, and at
// start-up.

namespace shelvara {

class ReviewService {
public:
    virtual ~ReviewService() = default;

    virtual void showReview() = 0;
    virtual void showReviewAtStartup() = 0;
};

} // namespace shelvara
