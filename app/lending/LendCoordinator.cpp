#include "app/lending/LendCoordinator.h"

#include "app/lending/LendBookListPresenter.h"
#include "app/lending/LendBookListSelectPresenter.h"
#include "app/lending/LendListPresenter.h"
#include "app/lending/LendListViewController.h"
#include "app/lending/NewContactAlert.h"
#include "app/lending/WeakLending.h"
#include "app/shell/books/SearchableBookListCollectionViewController.h"
#include "app/shell/books/SelectableBookListViewController.h"
#include "app/shell/flow/ScreenProviders.h"
#include "app/shell/flow/Storyboarded.h"
#include "app/shell/startup/RepositoryFactory.h"
#include "app/shell/window/MainNavigationController.h"
#include "platform/core/NotificationCenter.h"

#include <algorithm>

namespace shelvara {

LendCoordinator::LendCoordinator(std::shared_ptr<platform::NavigationController> navigationController,
                                 std::shared_ptr<RepositoryFactory> repositoryFactory, AppLinks links)
    : BaseCoordinator(std::move(navigationController)), m_repositoryFactory(std::move(repositoryFactory)),
      m_links(std::move(links)) {}

std::shared_ptr<Lending> LendCoordinator::weakRole() {
    return std::make_shared<WeakLending>(std::dynamic_pointer_cast<Lending>(shared_from_this()));
}

void LendCoordinator::start() {
    auto navigation = navigationController();
    if (!navigation || !m_screen.expired())
        return;
    navigation->setDelegate(
        std::static_pointer_cast<platform::NavigationControllerDelegate>(shared_from_this()));
    auto screen = Storyboarded<LendListViewController>::instantiate(AppStoryboard::lend);
    screen->presenter = std::make_shared<LendListPresenter>(
        m_repositoryFactory->localBookRepository(), m_repositoryFactory->localContactRepository(),
        m_repositoryFactory->feedbackService(), m_repositoryFactory->filterService(),
        platform::NotificationCenter::defaultCenter(), weakRole());
    m_screen = screen;
    navigation->pushViewController(screen, false);
}

void LendCoordinator::presentSheet(const std::shared_ptr<platform::ViewController>& controller) {
    const auto& stack = childViewControllerStack();
    const std::shared_ptr<platform::ViewController> presenting =
        stack.empty() ? std::static_pointer_cast<platform::ViewController>(navigationController())
                      : stack.back();
    if (!presenting)
        return;
    std::weak_ptr<Coordinator> weakSelf = weak_from_this();
    std::weak_ptr<platform::ViewController> weakController = controller;
    presenting->present(controller, true, [weakSelf, weakController] {
        auto self = weakSelf.lock();
        auto shown = weakController.lock();
        // A sheet taken down before its presentation finished is not recorded.
        if (self && shown && shown->isPresented())
            self->childViewControllerStack().push_back(shown);
    });
}

void LendCoordinator::showLentBooks(const Contact& contact) {
    auto screen =
        Storyboarded<SearchableBookListCollectionViewController>::instantiate(AppStoryboard::search);
    auto navigation = platform::ViewController::make<MainNavigationController>();
    navigation->pushViewController(screen, false);
    navigation->setPresentationDelegate(
        std::static_pointer_cast<platform::PresentationDelegate>(shared_from_this()));
    screen->presenter = std::make_shared<LendBookListPresenter>(
        m_repositoryFactory->localBookRepository(), m_repositoryFactory->localTagRepository(),
        m_repositoryFactory->feedbackService(), m_repositoryFactory->filterService(), contact, weakRole(),
        platform::NotificationCenter::defaultCenter());
    presentSheet(navigation);
}

void LendCoordinator::showDetails(const Book& book) {
    auto details = ScreenProviders::installed().details(m_repositoryFactory, book, true);
    if (!details)
        return;
    details->setParentCoordinator(weak_from_this());
    childCoordinators().push_back(details);
    details->start();
    if (auto presented = details->flowViewController()) {
        presented->setPresentationDelegate(std::static_pointer_cast<platform::PresentationDelegate>(details));
        presentSheet(presented);
    }
}

void LendCoordinator::selectLentBooks(const Contact& contact, const QStringList& bookIds,
                                      const std::shared_ptr<LendBookListSelectPresenterDelegate>& delegate) {
    auto screen = Storyboarded<SelectableBookListViewController>::instantiate(AppStoryboard::search);
    auto navigation = platform::ViewController::make<MainNavigationController>();
    navigation->pushViewController(screen, false);
    navigation->setPresentationDelegate(
        std::static_pointer_cast<platform::PresentationDelegate>(shared_from_this()));
    screen->presenter = std::make_shared<LendBookListSelectPresenter>(
        m_repositoryFactory->localBookRepository(), m_repositoryFactory->filterService(),
        m_repositoryFactory->feedbackService(), weakRole(), contact, bookIds, delegate);
    presentSheet(navigation);
}

void LendCoordinator::dismissPresented() {
    auto& stack = childViewControllerStack();
    if (stack.empty())
        return;
    const auto top = stack.back();
    stack.pop_back();
    // A details flow on top ends as the child it is.
    auto& children = childCoordinators();
    const auto child = std::find_if(children.begin(), children.end(), [&](const auto& running) {
        return running->flowViewController() == top;
    });
    if (child != children.end()) {
        childDidFinish(*child);
        return;
    }
    tearDownScreens(top);
    top->dismissFromPresenter(true);
}

void LendCoordinator::showAddContact(NewContact::Handler save) {
    const auto& stack = childViewControllerStack();
    const std::shared_ptr<platform::ViewController> presenting =
        stack.empty() ? std::static_pointer_cast<platform::ViewController>(navigationController())
                      : stack.back();
    if (presenting)
        presenting->present(NewContactAlert::make(std::move(save)), true);
}

void LendCoordinator::presentationDidDismiss(platform::ViewController& presented) {
    auto& stack = childViewControllerStack();
    const auto found = std::find_if(stack.begin(), stack.end(),
                                    [&](const auto& controller) { return controller.get() == &presented; });
    if (found == stack.end())
        return;
    // The sheets opened from the closed one went with it.
    const Coordinator::ControllerStack gone(found, stack.end());
    stack.erase(found, stack.end());
    std::erase_if(childCoordinators(), [&](const auto& child) {
        return std::find(gone.begin(), gone.end(), child->flowViewController()) != gone.end();
    });
    for (const auto& controller : gone)
        tearDownScreens(controller);
}

void LendCoordinator::flowDidEnd() {
    auto& children = childCoordinators();
    for (const auto& child : children)
        if (auto presented = child->flowViewController())
            tearDownScreens(presented);
    children.clear();
    auto& stack = childViewControllerStack();
    if (stack.empty())
        return;
    const Coordinator::ControllerStack gone = std::move(stack);
    stack.clear();
    for (const auto& controller : gone)
        tearDownScreens(controller);
    // The first sheet takes the ones opened from it along.
    gone.front()->dismissFromPresenter(false);
}

} // namespace shelvara
