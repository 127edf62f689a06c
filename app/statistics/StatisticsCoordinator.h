#pragma once
// The Statistics tab: puts the statistics screen with its presenter at the root of the tab's navigation
// controller and, when a card is pressed, opens the card's book list as a sheet over it, in a navigation
// controller of its own with a close button. The list flow ends itself (its close button, or the user
// closing the sheet) and this coordinator drops it.

#include "app/shell/flow/Coordinator.h"
#include "app/shell/startup/AppLinks.h"
#include "app/statistics/StatisticsViewing.h"

#include <memory>

namespace shelvara {

class RepositoryFactory;
class StatisticsViewController;

class StatisticsCoordinator : public BaseCoordinator, public StatisticsViewing {
public:
    StatisticsCoordinator(std::shared_ptr<platform::NavigationController> navigationController,
                          std::shared_ptr<RepositoryFactory> repositoryFactory, AppLinks links = {});

    const std::shared_ptr<RepositoryFactory>& repositoryFactory() const { return m_repositoryFactory; }
    const AppLinks& links() const { return m_links; }
    std::shared_ptr<StatisticsViewController> rootScreen() const { return m_screen.lock(); }

    void start() override;

    // StatisticsViewing
    void showBookList(const BookListType& listType) override;

private:
    std::shared_ptr<RepositoryFactory> m_repositoryFactory;
    AppLinks m_links;
    std::weak_ptr<StatisticsViewController> m_screen;
};

} // namespace shelvara
