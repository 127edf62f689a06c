#include "app/lists/ListCoordinator.h"

#include "app/details/DetailCoordinator.h"
#include "app/lists/BookListPresenter.h"
#include "app/lists/WeakListing.h"
#include "app/search/FilteringCoordinator.h"
#include "app/search/SortCoordinator.h"
#include "app/shell/books/SearchableBookListCollectionViewController.h"
#include "app/shell/flow/Storyboarded.h"
#include "app/shell/startup/RepositoryFactory.h"
#include "app/shell/window/MainNavigationController.h"
#include "app/taxonomy/SeriesAddingCoordinator.h"
#include "app/taxonomy/TaggingCoordinator.h"
#include "platform/core/NotificationCenter.h"

namespace shelvara {

ListCoordinator::ListCoordinator(bool showDismiss, BookListType bookListType, AppLinks links,
                                 std::shared_ptr<RepositoryFactory> repositoryFactory,
                                 std::shared_ptr<platform::NavigationController> navigationController)
    : BaseCoordinator(std::move(navigationController)), m_showDismiss(showDismiss),
      m_bookListType(std::move(bookListType)), m_links(std::move(links)),
      m_repositoryFactory(std::move(repositoryFactory)) {}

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
    auto self = std::dynamic_pointer_cast<Listing>(shared_from_this());
    screen->presenter = std::make_shared<BookListPresenter>(
        m_showDismiss, m_repositoryFactory->localBookRepository(), m_repositoryFactory->localTagRepository(),
        m_repositoryFactory->feedbackService(), m_repositoryFactory->filterService(),
        m_repositoryFactory->appSettingsManager(), m_bookListType, std::make_shared<WeakListing>(self),
        platform::NotificationCenter::defaultCenter());
    m_screen = screen;
    navigation->pushViewController(screen, false);
}

void ListCoordinator::dismiss() {
    if (auto parent = parentCoordinator())
        parent->childDidFinish(shared_from_this());
}

void ListCoordinator::showSort(const QList<Sort>& selectedSort,
                               const std::shared_ptr<SortingCoordinatorDelegate>& delegate) {
    auto coordinator = std::make_shared<SortCoordinator>(
        platform::ViewController::make<MainNavigationController>(), selectedSort);
    coordinator->delegate = delegate;
    startPresentedChild(coordinator);
}

void ListCoordinator::showFilter(const Filter& selectedFilter, const BookListType& bookListType,
                                 const std::shared_ptr<FilteringCoordinatorDelegate>& delegate) {
    auto coordinator = std::make_shared<FilteringCoordinator>(
        platform::ViewController::make<MainNavigationController>(), m_repositoryFactory, selectedFilter,
        bookListType);
    coordinator->delegate = delegate;
    startPresentedChild(coordinator);
}

void ListCoordinator::showDetail(const Book& book) {
    startPresentedChild(std::make_shared<DetailCoordinator>(
        platform::ViewController::make<MainNavigationController>(), m_repositoryFactory, book, true));
}

void ListCoordinator::showTagging(const QList<Tag>& selectedTags,
                                  const std::shared_ptr<TaggingCoordinatorDelegate>& delegate) {
    TaggingCoordinator::startPicker(*this, m_repositoryFactory, selectedTags, delegate);
}

void ListCoordinator::showSeriesAdding(const std::optional<Series>& selectedSeries,
                                       const std::shared_ptr<SeriesAddingCoordinatorDelegate>& delegate) {
    SeriesAddingCoordinator::startPicker(*this, m_repositoryFactory, selectedSeries, delegate);
}

} // namespace shelvara
