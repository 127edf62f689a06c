#include "app/settings/OnboardingCoordinator.h"

#include "app/settings/OnboardingPresenter.h"
#include "app/settings/OnboardingViewController.h"
#include "app/settings/WeakOnboarding.h"
#include "app/shell/flow/Storyboarded.h"

namespace shelvara {

OnboardingCoordinator::OnboardingCoordinator(
    std::shared_ptr<platform::NavigationController> navigationController)
    : BaseCoordinator(std::move(navigationController)) {}

void OnboardingCoordinator::start() {
    auto navigation = navigationController();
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
    if (auto parent = parentCoordinator())
        parent->childDidFinish(shared_from_this());
}

} // namespace shelvara
