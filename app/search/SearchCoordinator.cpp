/*
 * Builds and connects the screens of the online search. start puts the results screen into the
 * navigation controller and gives its presenter the repositories and this object as Searching; the
 * presenter calls back through that interface to open details or the form, or to finish. Sheets
 * are recorded on a stack, so the picker can open over the topmost one and a dismissal can be
 * matched to the sheet it closed. Because start uses shared_from_this, a shared_ptr must own the
 * coordinator before it is called.
 */
#include "app/search/SearchCoordinator.h"

#include "app/search/AdvancedSearchPresenter.h"
#include "app/search/AdvancedSearchViewController.h"
#include "app/search/SearchableBookListPresenter.h"
#include "app/search/SelectLanguagePresenter.h"
#include "app/shell/books/SearchableBookListCollectionViewController.h"
#include "app/shell/controls/SelectableListViewController.h"
#include "app/shell/flow/MainViewProtocol.h"
#include "app/shell/flow/ScreenProviders.h"
#include "app/shell/flow/Storyboarded.h"
#include "app/shell/startup/RepositoryFactory.h"
#include "app/shell/window/MainNavigationController.h"
#include "kit/persistence/LocalBookRepository.h"
#include "kit/remote/RemoteBookRepository.h"
#include "kit/services/FeedbackService.h"
#include "platform/core/NotificationCenter.h"

namespace shelvara {

SearchCoordinator::SearchCoordinator(std::shared_ptr<platform::NavigationController> navigationController,
                                     std::shared_ptr<RepositoryFactory> repositoryFactory,
                                     std::optional<QString> search)
    : BaseCoordinator(std::move(navigationController)), m_repositoryFactory(std::move(repositoryFactory)),
      m_search(std::move(search)) {}

void SearchCoordinator::start() {
    auto navigation = navigationController();
    if (!navigation)
        return;
    // As presentation delegate, this object hears in presentationDidDismiss that the flow's own
    // sheet was closed and can then end the flow.
    navigation->setPresentationDelegate(
        std::static_pointer_cast<platform::PresentationDelegate>(shared_from_this()));
    navigation->setDelegate(
        std::static_pointer_cast<platform::NavigationControllerDelegate>(shared_from_this()));
    auto screen =
        Storyboarded<SearchableBookListCollectionViewController>::instantiate(AppStoryboard::search);
    // Searching is a second base beside BaseCoordinator, so the pointer from shared_from_this is
    // cast across to it at run time.
    screen->presenter = std::make_shared<SearchableBookListPresenter>(
        m_search, m_repositoryFactory->remoteBookRepository(), m_repositoryFactory->localBookRepository(),
        m_repositoryFactory->feedbackService(), std::dynamic_pointer_cast<Searching>(shared_from_this()),
        platform::NotificationCenter::defaultCenter());
    m_screen = screen;
    navigation->pushViewController(screen, false);
}

void SearchCoordinator::showDetail(const Book& book) {
    if (auto details = ScreenProviders::installed().details(m_repositoryFactory, book, true))
        startPresentedChild(details);
}

void SearchCoordinator::showAdvancedSearch(const std::optional<AdvancedSearch>& search,
                                           const std::shared_ptr<AdvancedSearchPresenterDelegate>& delegate) {
    auto screen = Storyboarded<AdvancedSearchViewController>::instantiate(AppStoryboard::search);
    screen->presenter = std::make_shared<AdvancedSearchPresenter>(
        std::dynamic_pointer_cast<Searching>(shared_from_this()), m_repositoryFactory->feedbackService(),
        search, delegate);
    screen->setPresentationDelegate(
        std::static_pointer_cast<platform::PresentationDelegate>(shared_from_this()));
    presentRecorded(navigationController(), screen);
}

void SearchCoordinator::showLanguageSelection(const std::shared_ptr<SelectLanguagePresenterDelegate>& delegate) {
    auto& stack = childViewControllerStack();
    // The picker needs a sheet to stand on: with nothing recorded there is no screen to present it
    // from, and the request is dropped.
    if (stack.empty())
        return;
    auto screen = Storyboarded<SelectableListViewController>::instantiate(AppStoryboard::search);
    auto presenter =
        std::make_shared<SelectLanguagePresenter>(std::dynamic_pointer_cast<Searching>(shared_from_this()));
    presenter->delegate = delegate;
    screen->presenter = presenter;
    presentRecordedInNavigation(stack.back(), screen,
                                QSize(SelectableListViewController::searchableSheetWidth, 560));
}

void SearchCoordinator::dismissPresented() {
    dismissLastRecorded();
}

void SearchCoordinator::finish() {
    if (auto parent = parentCoordinator())
        parent->childDidFinish(shared_from_this());
}

void SearchCoordinator::presentationDidDismiss(platform::ViewController& presented) {
    const bool isForm = dynamic_cast<AdvancedSearchViewController*>(&presented) != nullptr;
    bool isPicker = false;
    // The form arrives as itself, but the picker arrives inside a navigation controller, so the
    // first screen in it is examined. The flow's own navigation controller passes the outer cast
    // too, but it starts with the results screen and so goes on to finish.
    if (auto* navigation = dynamic_cast<platform::NavigationController*>(&presented))
        isPicker = !navigation->viewControllers().empty() &&
                   std::dynamic_pointer_cast<SelectableListViewController>(navigation->viewControllers().front());
    if (isForm || isPicker) {
        // Without this, stack.back() in showLanguageSelection could still name a sheet that is
        // already closed.
        forgetRecorded(presented);
        return;
    }
    finish();
}

} // namespace shelvara
