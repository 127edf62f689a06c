#pragma once
// What the onboarding screen asks of its presenter: attaching the view and the Continue button.

#include <memory>

namespace shelvara {

class OnboardingViewProtocol;

class OnboardingPresenterProtocol {
public:
    virtual ~OnboardingPresenterProtocol() = default;
    virtual void attach(const std::shared_ptr<OnboardingViewProtocol>& view) = 0;
    virtual void detachView() = 0;
    virtual void continueDidTap() = 0;
};

} // namespace shelvara
