/*
 * Builds the screen of one book list, gives it its presenter and pushes it onto the navigation
 * controller. start() does nothing without a controller, and it must run on a coordinator owned by
 * a shared_ptr, since it registers itself as delegate. dismiss() leaves the ending to the parent.
 */
#include "app/lists/ListCoordinator.h"

#include "app/lists/BookListPresenter.h"
#include "app/lists/WeakListing.h"
#include "app/shell/books/SearchableBookListCollectionViewController.h"
#include "app/shell/flow/Storyboarded.h"
#include "app/shell/startup/RepositoryFactory.h"
#include "platform/core/NotificationCenter.h"

namespace shelvara {

ListCoordinator::ListCoordinator(bool showDismiss, BookListType bookListType, AppLinks links,
                                 std::shared_ptr<RepositoryFactory> repositoryFactory,
                                 std::shared_ptr<platform::NavigationController> navigationController)
    : BookListCoordinator(std::move(navigationController), std::move(repositoryFactory)),
      m_showDismiss(showDismiss), m_bookListType(std::move(bookListType)), m_links(std::move(links)) {}

void ListCoordinator::start() {
    auto navigation = navigationController();
    if (!navigation)
        return;
    // A list shown as a sheet ends when the user closes the sheet.
    navigation->setPresentationDelegate(
        std::static_pointer_cast<platform::PresentationDelegate>(shared_from_this()));
    navigation->setDelegate(
        std::static_pointer_cast<platform::NavigationControllerDelegate>(shared_from_this()));
    auto screen =
        Storyboarded<SearchableBookListCollectionViewController>::instantiate(AppStoryboard::search);
    // Listing is a second base beside the coordinator base, so reaching it from shared_from_this()
    // takes a dynamic cast.
    auto self = std::dynamic_pointer_cast<Listing>(shared_from_this());
    const auto factory = repositoryFactory();
    // The presenter is set before the push, so the screen is never shown without one.
    screen->presenter = std::make_shared<BookListPresenter>(
        m_showDismiss, factory->localBookRepository(), factory->localTagRepository(),
        factory->feedbackService(), factory->filterService(), factory->appSettingsManager(), m_bookListType,
        std::make_shared<WeakListing>(self), platform::NotificationCenter::defaultCenter());
    // Kept as a weak pointer: rootScreen() returns null once the screen is gone.
    m_screen = screen;
    navigation->pushViewController(screen, false);
}

void ListCoordinator::dismiss() {
    // A list without a parent stays as it is; otherwise the parent is told which child has
    // finished.
    if (auto parent = parentCoordinator())
        parent->childDidFinish(shared_from_this());
}

} // namespace shelvara
