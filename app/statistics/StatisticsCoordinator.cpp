/*
 * Builds the tab's statistics screen and opens book lists from it. start() sets the navigation
 * delegate and the tab item, creates the presenter and pushes the screen. A card press then
 * travels from the screen through the presenter back to showBookList(), which starts the list flow
 * as a presented child.
 */
#include "app/statistics/StatisticsCoordinator.h"

#include "app/shell/flow/ScreenProviders.h"
#include "app/shell/flow/Storyboarded.h"
#include "app/shell/startup/RepositoryFactory.h"
#include "app/shell/window/MainNavigationController.h"
#include "app/statistics/StatisticsPresenter.h"
#include "app/statistics/StatisticsViewController.h"
#include "app/statistics/WeakStatisticsViewing.h"
#include "kit/model/Icons.h"
#include "platform/core/Localized.h"

namespace shelvara {

StatisticsCoordinator::StatisticsCoordinator(
    std::shared_ptr<platform::NavigationController> navigationController,
    std::shared_ptr<RepositoryFactory> repositoryFactory, AppLinks links)
    : BaseCoordinator(std::move(navigationController)), m_repositoryFactory(std::move(repositoryFactory)),
      m_links(std::move(links)) {}

void StatisticsCoordinator::start() {
    auto navigation = navigationController();
    // m_screen is weak, so a repeated start() does nothing while the screen lives and builds a new
    // one once it is gone.
    if (!navigation || !m_screen.expired())
        return;
    navigation->setDelegate(
        std::static_pointer_cast<platform::NavigationControllerDelegate>(shared_from_this()));
    navigation->setTabBarItem({platform::Localized::string(QStringLiteral("Statistics")), Icons::statistics(),
                               Icons::statisticsSelected()});
    auto screen = Storyboarded<StatisticsViewController>::instantiate(AppStoryboard::statistic);
    // Set before the push, because viewDidLoad() attaches to the presenter and does nothing
    // without one. The presenter keeps a shared pointer to its coordinator argument, hence the
    // wrapper in place of the coordinator itself.
    screen->presenter = std::make_shared<StatisticsPresenter>(
        m_repositoryFactory->localBookRepository(), m_repositoryFactory->feedbackService(),
        platform::NotificationCenter::defaultCenter(),
        std::make_shared<WeakStatisticsViewing>(
            std::dynamic_pointer_cast<StatisticsViewing>(shared_from_this())));
    m_screen = screen;
    navigation->pushViewController(screen, false);
}

void StatisticsCoordinator::showBookList(const BookListType& listType) {
    startPresentedChild(
        ScreenProviders::installed().bookList(true, listType, m_links, m_repositoryFactory,
                                              platform::ViewController::make<MainNavigationController>()));
}

} // namespace shelvara
