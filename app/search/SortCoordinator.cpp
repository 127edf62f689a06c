/*
 * Runs the sort flow on one navigation controller: start pushes the rule editor, showSortPicker
 * presents a single-rule picker over it, and didApply passes the edited rules on and ends the
 * flow. The coordinator serves both presenters as their Sorting role and also takes the editor's
 * result and the navigation controller's events, so those calls meet here.
 */
#include "app/search/SortCoordinator.h"

#include "app/search/AdvancedSortPresenter.h"
#include "app/search/GroupedAddListViewController.h"
#include "app/search/SortPresenter.h"
#include "app/shell/controls/SelectableListViewController.h"
#include "app/shell/flow/Storyboarded.h"

namespace shelvara {

SortCoordinator::SortCoordinator(std::shared_ptr<platform::NavigationController> navigationController,
                                 QList<Sort> selectedSort)
    : BaseCoordinator(std::move(navigationController)), m_selectedSort(std::move(selectedSort)) {}

void SortCoordinator::start() {
    auto navigation = navigationController();
    if (!navigation)
        return;
    // shared_from_this works only once a shared_ptr owns the coordinator, so start cannot be
    // called from a constructor.
    navigation->setPresentationDelegate(
        std::static_pointer_cast<platform::PresentationDelegate>(shared_from_this()));
    navigation->setDelegate(
        std::static_pointer_cast<platform::NavigationControllerDelegate>(shared_from_this()));
    auto screen = Storyboarded<GroupedAddListViewController>::instantiate(AppStoryboard::main);
    // Sorting is a base beside BaseCoordinator, not above it, so the pointer has to be cast across
    // with a dynamic cast.
    auto presenter = std::make_shared<AdvancedSortPresenter>(
        std::dynamic_pointer_cast<Sorting>(shared_from_this()), m_selectedSort);
    presenter->delegate = std::dynamic_pointer_cast<AdvancedSortPresenterDelegate>(shared_from_this());
    screen->presenter = presenter;
    // Kept weakly, so rootScreen gives null once nothing else holds the editor.
    m_screen = screen;
    navigation->pushViewController(screen, false);
}

void SortCoordinator::showSortPicker(const std::optional<Sort>& selected,
                                     const std::shared_ptr<SortPresenterDelegate>& target) {
    auto navigation = navigationController();
    if (!navigation)
        return;
    auto screen = Storyboarded<SelectableListViewController>::instantiate(AppStoryboard::search);
    auto presenter =
        std::make_shared<SortPresenter>(selected, std::dynamic_pointer_cast<Sorting>(shared_from_this()));
    presenter->delegate = target;
    screen->presenter = presenter;
    presentRecordedInNavigation(navigation, screen, QSize(420, 620));
}

void SortCoordinator::dismissTopViewController() {
    dismissLastRecorded();
}

void SortCoordinator::finish() {
    if (auto parent = parentCoordinator())
        parent->childDidFinish(shared_from_this());
}

void SortCoordinator::didApply(const QList<Sort>& sort) {
    if (auto target = delegate.lock())
        target->didApplySort(sort);
    // Runs even when the delegate is gone, so saving ends the flow whether or not anyone took the
    // rules.
    finish();
}

void SortCoordinator::presentationDidDismiss(platform::ViewController& presented) {
    // The editor's own sheet ends the flow, so the parent drops it (no leaked coordinator); a picker leaves
    // the stack.
    if (&presented == navigationController().get())
        finish();
    else
        forgetRecorded(presented);
}

} // namespace shelvara
