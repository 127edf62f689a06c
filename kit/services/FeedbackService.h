#pragma once
// What screens need of feedback on taps, presses and finished operations, switched by the user's
// preference. Screens hold it through this interface so that another implementation can stand in.

#include "platform/core/Error.h"

namespace shelvara {

class FeedbackService {
public:
    virtual ~FeedbackService() = default;

    virtual bool isEnabled() const = 0;
    virtual void setIsEnabled(bool enabled) = 0;
    // Success for success(true); failure for success(false) and for an error.
    virtual void feedback(const platform::Result<bool>& result) = 0;
    // As feedback(), for an operation whose screen tells its failure itself (in an alert of its own): the
    // failure is not told a second time.
    virtual void feedbackToldByScreen(const platform::Result<bool>& result) = 0;
    virtual void feedbackOnTap() = 0;
    virtual void feedbackOnBeginPress() = 0;
    virtual void feedbackOnEndPress() = 0;
};

} // namespace shelvara
