/*
 * Puts the quote list at the root of the tab's navigation controller and opens the editor flow
 * over it. The presenter gets this coordinator back as its QuoteListing, so a choice in the list
 * ends in showQuote.
 */
#include "app/quotes/QuoteListCoordinator.h"

#include "app/quotes/QuoteCoordinator.h"
#include "app/quotes/QuoteListPresenter.h"
#include "app/quotes/QuoteListViewController.h"
#include "app/shell/flow/Storyboarded.h"
#include "app/shell/startup/RepositoryFactory.h"
#include "kit/model/Icons.h"
#include "platform/core/Localized.h"
#include "platform/core/NotificationCenter.h"

namespace shelvara {

QuoteListCoordinator::QuoteListCoordinator(std::shared_ptr<platform::NavigationController> navigationController,
                                           std::shared_ptr<RepositoryFactory> repositoryFactory)
    : BaseCoordinator(std::move(navigationController)), m_repositoryFactory(std::move(repositoryFactory)) {}

void QuoteListCoordinator::start() {
    auto navigation = navigationController();
    // A second call while the list is alive would push a second list. m_screen is weak, so it
    // expires with the screen and a later start can build a new one.
    if (!navigation || !m_screen.expired())
        return;
    navigation->setDelegate(std::static_pointer_cast<platform::NavigationControllerDelegate>(shared_from_this()));
    navigation->setTabBarItem(
        {platform::Localized::string(QStringLiteral("Quotes")), Icons::quotes(), Icons::quotesSelected()});
    auto screen = Storyboarded<QuoteListViewController>::instantiate(AppStoryboard::quotes);
    // Set before the push: the screen attaches itself to its presenter in viewDidLoad and skips
    // that step when there is none.
    screen->presenter = std::make_shared<QuoteListPresenter>(
        m_repositoryFactory->bookService(), m_repositoryFactory->feedbackService(),
        std::dynamic_pointer_cast<QuoteListing>(shared_from_this()), platform::NotificationCenter::defaultCenter());
    m_screen = screen;
    navigation->pushViewController(screen, false);
}

void QuoteListCoordinator::showQuote(const std::optional<Quote>& quote,
                                     const std::shared_ptr<QuoteCoordinatorDelegate>& delegate) {
    // A new quote from the tab belongs to no book until the user chooses one.
    QuoteCoordinator::open(*this, m_repositoryFactory, quote, std::nullopt, delegate);
}

} // namespace shelvara
