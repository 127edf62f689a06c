#pragma once
// The Quotes tab: its tab item and the quote list at the root of the tab's navigation controller, with its
// presenter; it opens the quote editor flow as a sheet, for a quote of the list or for a new quote without a
// book, and keeps it as its child until the flow ends. The shell builds it through ScreenProviders::quotes.

#include "app/quotes/QuoteListing.h"
#include "app/shell/flow/Coordinator.h"

#include <memory>

namespace shelvara {

class QuoteListViewController;
class RepositoryFactory;

class QuoteListCoordinator : public BaseCoordinator, public QuoteListing {
public:
    QuoteListCoordinator(std::shared_ptr<platform::NavigationController> navigationController,
                         std::shared_ptr<RepositoryFactory> repositoryFactory);

    const std::shared_ptr<RepositoryFactory>& repositoryFactory() const { return m_repositoryFactory; }
    std::shared_ptr<QuoteListViewController> rootScreen() const { return m_screen.lock(); }

    void start() override;

    // QuoteListing
    void showQuote(const std::optional<Quote>& quote,
                   const std::shared_ptr<QuoteCoordinatorDelegate>& delegate) override;

private:
    std::shared_ptr<RepositoryFactory> m_repositoryFactory;
    std::weak_ptr<QuoteListViewController> m_screen;
};

} // namespace shelvara
