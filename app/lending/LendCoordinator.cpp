/*
 * Runs the lending list and the sheets above it, building each screen together with its presenter.
 * The shared state is childViewControllerStack, whose last entry is the sheet on top: presentSheet
 * adds to it, and dismissPresented, presentationDidDismiss and flowDidEnd take from it. A book's
 * details run as a child coordinator whose controller also sits on that stack, so closing a sheet
 * has to keep the stack and the children in step.
 */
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

// Presenters get this wrapper in place of the coordinator, because a strong pointer in a presenter
// would keep the flow alive as long as its screen. Lending is a separate base class, hence the
// dynamic cast. The coordinator must already be owned by a shared_ptr, so this cannot run in the
// constructor.
std::shared_ptr<Lending> LendCoordinator::weakRole() {
    return std::make_shared<WeakLending>(std::dynamic_pointer_cast<Lending>(shared_from_this()));
}

void LendCoordinator::start() {
    auto navigation = navigationController();
    // A second start while the lending list is alive does nothing, so the list is not pushed
    // twice.
    if (!navigation || !m_screen.expired())
        return;
    navigation->setDelegate(
        std::static_pointer_cast<platform::NavigationControllerDelegate>(shared_from_this()));
    auto screen = Storyboarded<LendListViewController>::instantiate(AppStoryboard::lend);
    screen->presenter = std::make_shared<LendListPresenter>(
        m_repositoryFactory->localBookRepository(), m_repositoryFactory->localContactRepository(),
        m_repositoryFactory->feedbackService(), m_repositoryFactory->filterService(),
        platform::NotificationCenter::defaultCenter(), weakRole());
    // Held weakly: the navigation controller owns the screen, and rootScreen gives null once it is
    // gone.
    m_screen = screen;
    navigation->pushViewController(screen, false);
}

// The top sheet presents the next one. With the stack at [books], the picker is presented by books
// and the stack becomes [books, picker]; with an empty stack the navigation controller presents.
void LendCoordinator::presentSheet(const std::shared_ptr<platform::ViewController>& controller) {
    const auto& stack = childViewControllerStack();
    const std::shared_ptr<platform::ViewController> presenting =
        stack.empty() ? std::static_pointer_cast<platform::ViewController>(navigationController())
                      : stack.back();
    presentRecorded(presenting, controller);
}

void LendCoordinator::showLentBooks(const Contact& contact) {
    auto screen =
        Storyboarded<SearchableBookListCollectionViewController>::instantiate(AppStoryboard::search);
    auto navigation = platform::ViewController::make<MainNavigationController>();
    navigation->pushViewController(screen, false);
    // The delegate is set on the navigation controller, not on the screen inside it, because the
    // navigation controller is what the stack records and what presentationDidDismiss looks for.
    navigation->setPresentationDelegate(
        std::static_pointer_cast<platform::PresentationDelegate>(shared_from_this()));
    screen->presenter = std::make_shared<LendBookListPresenter>(
        m_repositoryFactory->localBookRepository(), m_repositoryFactory->localTagRepository(),
        m_repositoryFactory->feedbackService(), m_repositoryFactory->filterService(), contact, weakRole(),
        platform::NotificationCenter::defaultCenter());
    presentSheet(navigation);
}

void LendCoordinator::showDetails(const Book& book) {
    // Without a details flow from the provider, the tap has no effect.
    auto details = ScreenProviders::installed().details(m_repositoryFactory, book, true);
    if (!details)
        return;
    details->setParentCoordinator(weak_from_this());
    // The list of children keeps the details flow alive after this method returns.
    childCoordinators().push_back(details);
    details->start();
    if (auto presented = details->flowViewController()) {
        // The details flow hears of its own sheet's closing, unlike the other sheets, which report
        // to this coordinator.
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
    // The picker keeps the delegate only weakly, so the caller has to stay alive for a save to
    // reach it. bookIds is a first guess that the picker's first full load replaces.
    screen->presenter = std::make_shared<LendBookListSelectPresenter>(
        m_repositoryFactory->localBookRepository(), m_repositoryFactory->filterService(),
        m_repositoryFactory->feedbackService(), weakRole(), contact, bookIds, delegate);
    presentSheet(navigation);
}

// Closes one sheet, the top one: [books, picker] becomes [books]. With no sheet up it does
// nothing, so the lending list itself is not closed.
void LendCoordinator::dismissPresented() {
    auto& stack = childViewControllerStack();
    if (stack.empty())
        return;
    // A details flow on top ends as the child it is.
    auto& children = childCoordinators();
    // A sheet belongs to a child when it is that child's flow controller; the lent books and the
    // picker match none and are only taken off the stack.
    const auto child = std::find_if(children.begin(), children.end(), [&](const auto& running) {
        return running->flowViewController() == stack.back();
    });
    if (child != children.end())
        childDidFinish(*child);
    else
        dismissLastRecorded();
}

// The alert is presented directly and not recorded on the stack, so dismissPresented does not
// count it as a sheet.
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
    // A controller no longer on the stack was already dealt with, so a late report changes
    // nothing.
    if (found == stack.end())
        return;
    // The sheets opened from the closed one went with it.
    const Coordinator::ControllerStack gone(found, stack.end());
    // Everything from the closed sheet upwards goes. With [books, details], closing books removes
    // both and ends the details child. gone is copied first, as the erase invalidates found.
    stack.erase(found, stack.end());
    Children ended;
    // Each child that went is copied to ended before it is removed, so none is destroyed in the
    // middle of the erase.
    std::erase_if(childCoordinators(), [&](const auto& child) {
        const bool went = std::find(gone.begin(), gone.end(), child->flowViewController()) != gone.end();
        if (went)
            ended.push_back(child);
        return went;
    });
    tearDownLater(gone, std::move(ended));
}

void LendCoordinator::flowDidEnd() {
    std::vector<std::shared_ptr<platform::ViewController>> gone;
    Children ended = std::move(childCoordinators());
    childCoordinators().clear();
    // Children are asked for their controllers as well, which covers one whose sheet is not yet
    // recorded on the stack.
    for (const auto& child : ended)
        if (auto presented = child->flowViewController())
            gone.push_back(presented);
    const Coordinator::ControllerStack sheets = std::move(childViewControllerStack());
    // Emptied before the sheets are dismissed, so a closing reported back to
    // presentationDidDismiss finds nothing to remove. The explicit clear is needed because a
    // moved-from container has no guaranteed content.
    childViewControllerStack().clear();
    gone.insert(gone.end(), sheets.begin(), sheets.end());
    tearDownLater(gone, std::move(ended));
    // The first sheet takes the ones opened from it along.
    if (!sheets.empty())
        sheets.front()->dismissFromPresenter(false);
}

} // namespace shelvara
