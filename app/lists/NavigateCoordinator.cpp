/*
 * Builds the root list screen of one tab and opens, on request, the flows that start from it. The
 * screen owns its presenter, which reaches back here through a weak wrapper, so calls come in from
 * the list without the list keeping this object alive. Work that finishes later, such as a book
 * lookup or the welcome sheet, captures a weak pointer and takes it up again on the main queue,
 * where a coordinator released meanwhile means nothing opens. The object must be owned by a shared
 * pointer before any of this runs.
 */
#include "app/lists/NavigateCoordinator.h"

#include "app/lists/NavigableBookListPresenter.h"
#include "app/lists/WeakNavigating.h"
#include "app/shell/books/SearchableBookListCollectionViewController.h"
#include "app/shell/flow/ScreenProviders.h"
#include "app/shell/flow/Storyboarded.h"
#include "app/shell/startup/RepositoryFactory.h"
#include "app/shell/window/MainNavigationController.h"
#include "kit/model/BookLink.h"
#include "kit/model/Icons.h"
#include "kit/persistence/LocalBookRepository.h"
#include "kit/services/FilterService.h"
#include "platform/core/Localized.h"
#include "platform/core/NotificationCenter.h"
#include "platform/dispatch/DispatchQueue.h"

#include <QWidget>
#include <algorithm>

namespace shelvara {

NavigateCoordinator::NavigateCoordinator(std::shared_ptr<platform::NavigationController> navigationController,
                                         std::shared_ptr<RepositoryFactory> repositoryFactory,
                                         BookState bookState, AppLinks links)
    : BookListCoordinator(std::move(navigationController), std::move(repositoryFactory)),
      m_bookState(bookState), m_links(std::move(links)) {}

// Returns without building anything when the navigation controller is already gone.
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
    // Navigating shares no base with Coordinator, so the role is reached by a cast across the
    // object, which needs the dynamic form.
    auto self = std::dynamic_pointer_cast<Navigating>(shared_from_this());
    const auto factory = repositoryFactory();
    // The presenter is in place before the push, so the screen has it whenever the push loads its
    // view.
    screen->presenter = std::make_shared<NavigableBookListPresenter>(
        factory->localBookRepository(), factory->localTagRepository(), factory->feedbackService(),
        factory->filterService(), factory->appSettingsManager(), std::make_shared<WeakNavigating>(self),
        m_bookState, platform::NotificationCenter::defaultCenter());
    // Held weakly here; rootScreen() gives null once the screen has been released.
    m_screen = screen;
    navigation->pushViewController(screen, false);
}

// Turns the identifier into a filter, fetches with it and opens the first match; if several stored
// books match, the order of the result decides. Failure and an empty result are reported apart,
// and those reports need only the captured id, so they go out even if the tab has closed.
void NavigateCoordinator::showBook(const QString& id) {
    auto repository = repositoryFactory()->localBookRepository();
    const auto book = repositoryFactory()->filterService()->filter(id);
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
                          // The book is captured by value because the result ends with the
                          // callback, while the detail opens in a later turn of the main queue.
                          platform::DispatchQueue::main().async([weak, book] {
                              if (auto self = std::dynamic_pointer_cast<NavigateCoordinator>(weak.lock()))
                                  self->showDetail(book);
                          });
                      });
}

void NavigateCoordinator::search(const std::optional<QString>& text) {
    open(ScreenProviders::installed().search(repositoryFactory(), text));
}

void NavigateCoordinator::insert() {
    // A new book, always for the library, whichever list's add entry opened the form.
    open(ScreenProviders::installed().bookForm(repositoryFactory(), std::nullopt, false, {}));
}

void NavigateCoordinator::scan() {
    open(ScreenProviders::installed().scan(repositoryFactory()));
}

void NavigateCoordinator::showOnboarding() {
    // The list asks while its screen is being built, before the window shows; the sheet opens over the
    // window once it is there. Each list of the window asks: one welcome sheet shows at a time.
    static std::weak_ptr<Coordinator> shown;
    // The static pointer is shared by the coordinators of both tabs and touched only on the main
    // queue, so it needs no lock. If Library and Wishlist both ask, the first block opens the
    // sheet and records it, and the second finds it alive and returns.
    std::weak_ptr<Coordinator> weak = weak_from_this();
    platform::DispatchQueue::main().async([weak] {
        auto self = std::static_pointer_cast<NavigateCoordinator>(weak.lock());
        if (!self || !shown.expired())
            return;
        // With no onboarding flow nothing is recorded, so a later request can still try.
        if (auto welcome = ScreenProviders::installed().onboarding()) {
            shown = welcome;
            self->startPresentedChild(welcome, self->animation());
        }
    });
}

void NavigateCoordinator::showSettings() {
    // One settings sheet at a time: asking again brings the open one to the front.
    const auto running = m_settings.lock();
    const auto& children = childCoordinators();
    // A live pointer is not proof that the sheet is open, since something else may still hold a
    // finished flow; it must also be among the children. If it has no sheet window to raise,
    // control falls through and a new flow opens.
    if (running && std::find(children.begin(), children.end(), running) != children.end())
        if (QWidget* sheet = running->flowViewController()->sheetWindow()) {
            sheet->raise();
            sheet->activateWindow();
            return;
        }
    auto settings = ScreenProviders::installed().settings(
        platform::ViewController::make<MainNavigationController>(), repositoryFactory(), true, m_links);
    m_settings = settings;
    startPresentedChild(settings, animation());
}

} // namespace shelvara
