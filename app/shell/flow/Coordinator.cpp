/*
 * Runs the life of child flows and recorded sheets: they are kept in the coordinator's two lists
 * while they run and taken out when they end. The ways out (a finished child, a dismissed or
 * user-closed sheet, a popped screen) meet in tearDownLater, which gathers the screens at once but
 * calls tearDown on the next main-queue turn. Presentation callbacks hold weak references, because
 * the flow may have ended before they run.
 */
#include "app/shell/flow/Coordinator.h"

#include "app/shell/flow/MainViewProtocol.h"
#include "app/shell/window/MainNavigationController.h"
#include "platform/dispatch/DispatchQueue.h"

#include <algorithm>
#include <unordered_set>

namespace shelvara {

namespace {

// Walks the tree depth first, parents before children. The seen set drops a controller reached
// twice, such as a flow's navigation controller that childDidFinish also lists as the presented
// one.
void collectScreens(const std::shared_ptr<platform::ViewController>& controller,
                    std::vector<std::shared_ptr<platform::ViewController>>& out,
                    std::unordered_set<const platform::ViewController*>& seen) {
    if (!controller || !seen.insert(controller.get()).second)
        return;
    out.push_back(controller);
    for (const auto& child : controller->childViewControllers())
        collectScreens(child, out, seen);
}

} // namespace

void Coordinator::tearDownLater(const std::vector<std::shared_ptr<platform::ViewController>>& roots,
                                Children ended) {
    std::vector<std::shared_ptr<platform::ViewController>> screens;
    std::unordered_set<const platform::ViewController*> seen;
    for (const auto& root : roots)
        collectScreens(root, screens, seen);
    if (screens.empty() && ended.empty())
        return;
    // The ended coordinators are captured only to keep them alive until this block is destroyed,
    // after the tearDown calls.
    platform::DispatchQueue::main().async([screens = std::move(screens), ended = std::move(ended)] {
        for (const auto& screen : screens)
            if (auto* main = dynamic_cast<MainViewProtocol*>(screen.get()))
                main->tearDown();
    });
}

void Coordinator::childDidFinish(const std::shared_ptr<Coordinator>& child) {
    if (!child)
        return;
    auto& children = childCoordinators();
    auto found = std::find(children.begin(), children.end(), child);
    if (found == children.end())
        return;
    const auto ended = child; // the caller's reference may be the entry erased here
    children.erase(found);

    const auto ownNavigation = navigationController();
    const auto childNavigation = ended->navigationController();
    const auto presented = ended->flowViewController();
    // A child that pushed its screens onto this coordinator's own navigation controller leaves them to be
    // torn down as they are popped; everything of a flow in its own controllers goes, and the child with
    // it, once the gesture that ended it has returned.
    std::vector<std::shared_ptr<platform::ViewController>> roots;
    if (childNavigation && childNavigation != ownNavigation)
        roots.push_back(childNavigation);
    if (presented && presented != ownNavigation)
        roots.push_back(presented);
    // The screens are gathered before the dismissal below, while the controller trees are still
    // whole.
    tearDownLater(roots, {ended});

    auto& stack = childViewControllerStack();
    auto entry = std::find(stack.begin(), stack.end(), presented);
    const bool recorded = entry != stack.end();
    if (recorded)
        stack.erase(entry);
    // A child that ends before its presentation completes is not in the stack yet, so
    // isPresented() is asked as well.
    if (presented && presented != ownNavigation && (recorded || presented->isPresented()))
        presented->dismissFromPresenter(true);
    ended->flowDidEnd();
}

void Coordinator::startPresentedChild(const std::shared_ptr<Coordinator>& child, bool animated) {
    if (!child)
        return;
    // Parent and list entry are set before start(), so a child that finishes while starting can
    // already be found by childDidFinish.
    child->setParentCoordinator(weak_from_this());
    childCoordinators().push_back(child);
    child->start();
    const auto presented = child->flowViewController();
    const auto navigation = navigationController();
    if (!presented || !navigation)
        return;
    // When the user closes the sheet the child hears of it, and its presentationDidDismiss reports
    // to this coordinator.
    presented->setPresentationDelegate(std::static_pointer_cast<platform::PresentationDelegate>(child));
    std::weak_ptr<Coordinator> weakSelf = weak_from_this();
    std::weak_ptr<Coordinator> weakChild = child;
    std::weak_ptr<platform::ViewController> weakPresented = presented;
    navigation->present(presented, animated, [weakSelf, weakChild, weakPresented] {
        auto self = weakSelf.lock();
        auto child = weakChild.lock();
        auto presented = weakPresented.lock();
        if (!self || !child || !presented || !presented->isPresented())
            return;
        // A finished child can still be alive, held until its tear-down turn, so a successful lock
        // does not prove that it is running; the list does.
        const auto& children = self->childCoordinators();
        if (std::find(children.begin(), children.end(), child) == children.end())
            return;
        self->childViewControllerStack().push_back(presented);
    });
}

void Coordinator::presentRecorded(const std::shared_ptr<platform::ViewController>& from,
                                  const std::shared_ptr<platform::ViewController>& controller) {
    if (!from || !controller)
        return;
    std::weak_ptr<Coordinator> weakSelf = weak_from_this();
    std::weak_ptr<platform::ViewController> weakController = controller;
    from->present(controller, true, [weakSelf, weakController] {
        auto self = weakSelf.lock();
        auto shown = weakController.lock();
        if (self && shown && shown->isPresented())
            self->childViewControllerStack().push_back(shown);
    });
}

std::shared_ptr<platform::NavigationController>
Coordinator::presentRecordedInNavigation(const std::shared_ptr<platform::ViewController>& from,
                                         const std::shared_ptr<platform::ViewController>& screen,
                                         QSize size) {
    auto navigation = platform::ViewController::make<MainNavigationController>();
    navigation->pushViewController(screen, false);
    navigation->setPreferredContentSize(size);
    navigation->setPresentationDelegate(
        std::static_pointer_cast<platform::PresentationDelegate>(shared_from_this()));
    presentRecorded(from, navigation);
    return navigation;
}

void Coordinator::dismissLastRecorded() {
    auto& stack = childViewControllerStack();
    if (stack.empty())
        return;
    // The copy keeps the controller alive once the stack has let go of it.
    auto last = stack.back();
    stack.pop_back();
    last->dismissFromPresenter(true);
    tearDownLater({last});
}

bool Coordinator::forgetRecorded(const platform::ViewController& presented) {
    auto& stack = childViewControllerStack();
    const auto found = std::find_if(stack.begin(), stack.end(),
                                    [&](const auto& entry) { return entry.get() == &presented; });
    if (found == stack.end())
        return false;
    auto gone = *found;
    stack.erase(found);
    tearDownLater({gone});
    return true;
}

void Coordinator::navigationControllerDidShow(platform::NavigationController& navigationController,
                                              const platform::NavigationTransition& transition) {
    std::vector<std::shared_ptr<platform::ViewController>> gone;
    // A popped screen that is back in the navigation controller by now is still in use and is left
    // alone.
    for (const auto& popped : transition.popped)
        if (popped && !navigationController.contains(popped.get()))
            gone.push_back(popped);
    tearDownLater(gone);
}

// Which controller was closed is not looked at: unless a subclass overrides this, closing a sheet
// that has this coordinator as its delegate ends the whole flow. A coordinator without a parent
// does nothing.
void Coordinator::presentationDidDismiss(platform::ViewController&) {
    if (auto parent = parentCoordinator())
        parent->childDidFinish(shared_from_this());
}

} // namespace shelvara
