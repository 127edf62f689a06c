/*
 * Runs the scanner and the details of the books it finds as one flow. start puts the scanner into
 * the navigation controller and gives its presenter this object as Scanning; showDetail opens a
 * child flow over it, and childDidFinish sets the scanner reading again. The coordinator must
 * already be held by a shared pointer when start is called, since it hands itself out there.
 */
#include "app/insert/capture/ScanCoordinator.h"

#include "app/insert/capture/BarCodeScannerPresenter.h"
#include "app/insert/capture/BarCodeScannerViewController.h"
#include "app/shell/flow/ScreenProviders.h"
#include "app/shell/flow/Storyboarded.h"
#include "app/shell/startup/RepositoryFactory.h"
#include "app/shell/window/MainNavigationController.h"

#include <algorithm>

namespace shelvara {

ScanCoordinator::ScanCoordinator(std::shared_ptr<platform::NavigationController> navigationController,
                                 std::shared_ptr<RepositoryFactory> repositoryFactory)
    : BaseCoordinator(std::move(navigationController)), m_repositoryFactory(std::move(repositoryFactory)) {}

void ScanCoordinator::start() {
    auto navigation = navigationController();
    if (!navigation)
        return;
    navigation->setPresentationDelegate(
        std::static_pointer_cast<platform::PresentationDelegate>(shared_from_this()));
    navigation->setDelegate(std::static_pointer_cast<platform::NavigationControllerDelegate>(shared_from_this()));
    auto screen = Storyboarded<BarCodeScannerViewController>::instantiate(AppStoryboard::search);
    navigation->setPreferredContentSize(screen->preferredContentSize());
    screen->presenter = std::make_shared<BarCodeScannerPresenter>(
        m_repositoryFactory->remoteBookRepository(), std::dynamic_pointer_cast<Scanning>(shared_from_this()));
    // Held weakly: the navigation controller keeps the screen, and the coordinator only reaches
    // for it while it exists.
    m_screen = screen;
    navigation->pushViewController(screen, false);
}

void ScanCoordinator::showDetail(const Book& book) {
    if (auto details = ScreenProviders::installed().details(m_repositoryFactory, book, true))
        startPresentedChild(details);
}

void ScanCoordinator::childDidFinish(const std::shared_ptr<Coordinator>& child) {
    // A coordinator that is not a current child is ignored, so a stray report cannot restart the
    // scanner.
    const auto& children = childCoordinators();
    if (std::find(children.begin(), children.end(), child) == children.end())
        return;
    // The base class ends the child first; only then does the scanner read again.
    BaseCoordinator::childDidFinish(child);
    if (auto screen = m_screen.lock())
        if (screen->presenter)
            screen->startScanning();
}

void ScanCoordinator::dismiss() {
    if (auto parent = parentCoordinator())
        parent->childDidFinish(shared_from_this());
}

} // namespace shelvara
