/*
 * Puts the onboarding screen into its navigation controller and records when the first launch is
 * over. The sheet ends either through finish, called from the presenter's side, or by being
 * dismissed. Both ways clear the first-launch preference, except when the dismissal comes from the
 * program being terminated.
 */
#include "app/settings/OnboardingCoordinator.h"

#include "app/settings/OnboardingPresenter.h"
#include "app/settings/OnboardingViewController.h"
#include "app/settings/WeakOnboarding.h"
#include "app/shell/flow/Storyboarded.h"
#include "kit/model/Preferences.h"
#include "platform/core/TerminationSignals.h"

namespace shelvara {

OnboardingCoordinator::OnboardingCoordinator(
    std::shared_ptr<platform::NavigationController> navigationController)
    : BaseCoordinator(std::move(navigationController)) {}

void OnboardingCoordinator::start() {
    auto navigation = navigationController();
    // A flow that already has its screen is left alone, so a repeated start does not push a second
    // one.
    if (!navigation || screen())
        return;
    navigation->setPresentationDelegate(
        std::static_pointer_cast<platform::PresentationDelegate>(shared_from_this()));
    navigation->setDelegate(
        std::static_pointer_cast<platform::NavigationControllerDelegate>(shared_from_this()));
    navigation->setNavigationBarHidden(true);
    navigation->setPreferredContentSize(QSize(560, 640));
    auto screen = Storyboarded<OnboardingViewController>::instantiate(AppStoryboard::main);
    screen->presenter = std::make_shared<OnboardingPresenter>(
        std::make_shared<WeakOnboarding>(std::dynamic_pointer_cast<Onboarding>(shared_from_this())));
    m_screen = screen;
    navigation->pushViewController(screen, false);
}

void OnboardingCoordinator::finish() {
    // Written before the parent is told, so the preference is already up to date when the parent
    // reacts.
    Preferences().setIsFirstLaunch(false);
    if (auto parent = parentCoordinator())
        parent->childDidFinish(shared_from_this());
}

void OnboardingCoordinator::presentationDidDismiss(platform::ViewController& presented) {
    // The program's end takes the sheet down as its close button would; the user did not go through it.
    if (!platform::TerminationSignals::received())
        Preferences().setIsFirstLaunch(false);
    // Runs in both cases; a termination signal only leaves the preference as it was, so a first
    // launch that was cut short still counts as one next time.
    BaseCoordinator::presentationDidDismiss(presented);
}

} // namespace shelvara
