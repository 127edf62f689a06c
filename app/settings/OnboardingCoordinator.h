#pragma once
// The onboarding sheet's flow: its one screen at the root of the sheet's navigation controller. Continue,
// or closing the sheet, tells the coordinator that presented it, which takes the sheet down.

#include "app/settings/Onboarding.h"
#include "app/shell/flow/Coordinator.h"

namespace shelvara {

class OnboardingViewController;

class OnboardingCoordinator : public BaseCoordinator, public Onboarding {
public:
    explicit OnboardingCoordinator(std::shared_ptr<platform::NavigationController> navigationController);

    void start() override;
    void finish() override;

    std::shared_ptr<OnboardingViewController> screen() const { return m_screen.lock(); }

private:
    std::weak_ptr<OnboardingViewController> m_screen;
};

} // namespace shelvara
