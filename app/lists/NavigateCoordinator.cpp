#include "app/lists/NavigateCoordinator.h"

#include "app/details/DetailCoordinator.h"
#include "app/insert/InsertCoordinator.h"
#include "app/insert/capture/ScanCoordinator.h"
#include "app/lists/NavigableBookListPresenter.h"
#include "app/lists/WeakNavigating.h"
#include "app/search/FilteringCoordinator.h"
#include "app/search/SearchCoordinator.h"
#include "app/search/SortCoordinator.h"
#include "app/settings/OnboardingCoordinator.h"
#include "app/settings/SettingCoordinator.h"
#include "app/shell/books/SearchableBookListCollectionViewController.h"
#include "app/shell/flow/Storyboarded.h"
#include "app/shell/startup/RepositoryFactory.h"
#include "app/shell/window/MainNavigationController.h"
#include "app/taxonomy/SeriesAddingCoordinator.h"
#include "app/taxonomy/TaggingCoordinator.h"
#include "kit/model/BookLink.h"
#include "kit/model/Icons.h"
#include "kit/persistence/LocalBookRepository.h"
#include "kit/services/FilterService.h"
#include "platform/core/Localized.h"
#include "platform/core/NotificationCenter.h"
#include "platform/dispatch/DispatchQueue.h"

#include <QWidget>

namespace shelvara {

NavigateCoordinator::NavigateCoordinator(std::shared_ptr<platform::NavigationController> navigationController,
                                         std::shared_ptr<RepositoryFactory> repositoryFactory,
                                         BookState bookState, AppLinks links)
    : BaseCoordinator(std::move(navigationController)), m_repositoryFactory(std::move(repositoryFactory)),
      m_bookState(bookState), m_links(std::move(links)) {}

void NavigateCoordinator::start() {
    auto navigation = navigationController();
    if (!navigation)
        return;
    switch (m_bookState) {
    case BookState::library:
        navigation->setTabBarItem({platform::Localized::string(QStringLiteral("Library")), Icons::library(),
                                   Icons::librarySelected()});
        break;
    case BookState::wishlist:
        navigation->setTabBarItem({platform::Localized::string(QStringLiteral("Wishlist")), Icons::wishlist(),
                                   Icons::wishlistSelected()});
        break;
    case BookState::none:
        navigation->setTabBarItem({});
        break;
    }
    navigation->setDelegate(
        std::static_pointer_cast<platform::NavigationControllerDelegate>(shared_from_this()));
    auto screen =
        Storyboarded<SearchableBookListCollectionViewController>::instantiate(AppStoryboard::search);
    auto self = std::dynamic_pointer_cast<Navigating>(shared_from_this());
    screen->presenter = std::make_shared<NavigableBookListPresenter>(
        m_repositoryFactory->localBookRepository(), m_repositoryFactory->localTagRepository(),
        m_repositoryFactory->feedbackService(), m_repositoryFactory->filterService(),
        m_repositoryFactory->appSettingsManager(), std::make_shared<WeakNavigating>(self), m_bookState,
        platform::NotificationCenter::defaultCenter());
    m_screen = screen;
    navigation->pushViewController(screen, false);
}

void NavigateCoordinator::showBook(const QString& id) {
    auto repository = m_repositoryFactory->localBookRepository();
    const auto book = m_repositoryFactory->filterService()->filter(id);
    std::weak_ptr<Coordinator> weak = weak_from_this();
    repository->fetch(BookListRequest(book).page(1),
                      [weak, id](platform::Result<QList<Book>> result) {
                          // A link that names no book opens nothing; the user learns why, once.
                          if (!result) {
                              BookLink::reportLookupFailure(id, result.error().description());
                              return;
                          }
                          if (result->isEmpty()) {
                              BookLink::reportNotFound(id);
                              return;
                          }
                          const Book book = result->first();
                          platform::DispatchQueue::main().async([weak, book] {
                              if (auto self = std::dynamic_pointer_cast<NavigateCoordinator>(weak.lock()))
                                  self->showDetail(book);
                          });
                      });
}

void NavigateCoordinator::search(const std::optional<QString>& text) {
    startPresentedChild(std::make_shared<SearchCoordinator>(
        platform::ViewController::make<MainNavigationController>(), m_repositoryFactory, text));
}

void NavigateCoordinator::showDetail(const Book& book) {
    startPresentedChild(std::make_shared<DetailCoordinator>(
        platform::ViewController::make<MainNavigationController>(), m_repositoryFactory, book, true));
}

void NavigateCoordinator::showTagging(const QList<Tag>& selectedTags,
                                      const std::shared_ptr<TaggingCoordinatorDelegate>& delegate) {
    TaggingCoordinator::startPicker(*this, m_repositoryFactory, selectedTags, delegate);
}

void NavigateCoordinator::showSeriesAdding(const std::optional<Series>& selectedSeries,
                                           const std::shared_ptr<SeriesAddingCoordinatorDelegate>& delegate) {
    SeriesAddingCoordinator::startPicker(*this, m_repositoryFactory, selectedSeries, delegate);
}

void NavigateCoordinator::showSort(const QList<Sort>& selectedSort,
                                   const std::shared_ptr<SortingCoordinatorDelegate>& delegate) {
    auto coordinator = std::make_shared<SortCoordinator>(
        platform::ViewController::make<MainNavigationController>(), selectedSort);
    coordinator->delegate = delegate;
    startPresentedChild(coordinator);
}

void NavigateCoordinator::showFilter(const Filter& selectedFilter, const BookListType& bookListType,
                                     const std::shared_ptr<FilteringCoordinatorDelegate>& delegate) {
    auto coordinator = std::make_shared<FilteringCoordinator>(
        platform::ViewController::make<MainNavigationController>(), m_repositoryFactory, selectedFilter,
        bookListType);
    coordinator->delegate = delegate;
    startPresentedChild(coordinator);
}

void NavigateCoordinator::insert() {
    // A new book, always for the library, whichever list's add entry opened the form.
    startPresentedChild(std::make_shared<InsertCoordinator>(
        platform::ViewController::make<MainNavigationController>(), m_repositoryFactory, std::nullopt));
}

void NavigateCoordinator::scan() {
    startPresentedChild(std::make_shared<ScanCoordinator>(platform::ViewController::make<MainNavigationController>(),
                                                          m_repositoryFactory));
}

void NavigateCoordinator::showOnboarding() {
    // The list asks while its screen is being built, before the window shows; the sheet opens over the
    // window once it is there.
    std::weak_ptr<Coordinator> weak = weak_from_this();
    platform::DispatchQueue::main().async([weak] {
        auto self = std::static_pointer_cast<NavigateCoordinator>(weak.lock());
        if (!self)
            return;
        self->startPresentedChild(std::make_shared<OnboardingCoordinator>(
                                      platform::ViewController::make<MainNavigationController>()),
                                  self->animation());
    });
}

void NavigateCoordinator::showSettings() {
    // One settings sheet at a time: asking again brings the open one to the front.
    for (const auto& child : childCoordinators())
        if (auto settings = std::dynamic_pointer_cast<SettingCoordinator>(child))
            if (QWidget* sheet = settings->flowViewController()->sheetWindow()) {
                sheet->raise();
                sheet->activateWindow();
                return;
            }
    startPresentedChild(
        std::make_shared<SettingCoordinator>(platform::ViewController::make<MainNavigationController>(),
                                             m_repositoryFactory, true, m_links),
        animation());
}

} // namespace shelvara
