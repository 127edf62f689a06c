#pragma once
// The onboarding sheet's flow: its one screen at the root of the sheet's navigation controller. Continue,
// or closing the sheet, tells the coordinator that presented it, which takes the sheet down; until then,
// each start of the program shows the sheet again.

#include "app/settings/Onboarding.h"
#include "app/shell/flow/Coordinator.h"

namespace shelvara {

class OnboardingViewController;

class OnboardingCoordinator : public BaseCoordinator, public Onboarding {
public:
    explicit OnboardingCoordinator(std::shared_ptr<platform::NavigationController> navigationController);

    void start() override;
    // Continue, or the sheet closed by the user (not by the program's end): the user has gone through it,
    // and later starts show none.
    void finish() override;
    void presentationDidDismiss(platform::ViewController& presented) override;

    std::shared_ptr<OnboardingViewController> screen() const { return m_screen.lock(); }

private:
    std::weak_ptr<OnboardingViewController> m_screen;
};

} // namespace shelvara
