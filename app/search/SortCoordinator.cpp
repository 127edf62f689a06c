#include "app/search/SortCoordinator.h"

#include "app/search/AdvancedSortPresenter.h"
#include "app/search/GroupedAddListViewController.h"
#include "app/search/SortPresenter.h"
#include "app/shell/controls/SelectableListViewController.h"
#include "app/shell/flow/Storyboarded.h"
#include "app/shell/window/MainNavigationController.h"
#include "platform/dispatch/DispatchQueue.h"

#include <algorithm>

namespace shelvara {

SortCoordinator::SortCoordinator(std::shared_ptr<platform::NavigationController> navigationController,
                                 QList<Sort> selectedSort)
    : BaseCoordinator(std::move(navigationController)), m_selectedSort(std::move(selectedSort)) {}

void SortCoordinator::start() {
    auto navigation = navigationController();
    if (!navigation)
        return;
    navigation->setPresentationDelegate(
        std::static_pointer_cast<platform::PresentationDelegate>(shared_from_this()));
    navigation->setDelegate(
        std::static_pointer_cast<platform::NavigationControllerDelegate>(shared_from_this()));
    auto screen = Storyboarded<GroupedAddListViewController>::instantiate(AppStoryboard::main);
    auto presenter = std::make_shared<AdvancedSortPresenter>(
        std::dynamic_pointer_cast<Sorting>(shared_from_this()), m_selectedSort);
    presenter->delegate = std::dynamic_pointer_cast<AdvancedSortPresenterDelegate>(shared_from_this());
    screen->presenter = presenter;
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
    auto pickerNavigation = platform::ViewController::make<MainNavigationController>();
    pickerNavigation->pushViewController(screen, false);
    pickerNavigation->setPreferredContentSize(QSize(420, 620));
    pickerNavigation->setPresentationDelegate(
        std::static_pointer_cast<platform::PresentationDelegate>(shared_from_this()));
    std::weak_ptr<Coordinator> weakSelf = weak_from_this();
    std::weak_ptr<platform::ViewController> weakScreen = screen;
    std::weak_ptr<platform::ViewController> weakNavigation = pickerNavigation;
    navigation->present(pickerNavigation, true, [weakSelf, weakScreen, weakNavigation] {
        auto self = weakSelf.lock();
        auto shown = weakScreen.lock();
        auto sheet = weakNavigation.lock();
        if (self && shown && sheet && sheet->isPresented())
            self->childViewControllerStack().push_back(shown);
    });
}

void SortCoordinator::dismissTopViewController() {
    auto& stack = childViewControllerStack();
    if (stack.empty())
        return;
    auto last = stack.back();
    stack.pop_back();
    // The picker sits in a navigation controller of its own: that sheet goes.
    std::shared_ptr<platform::ViewController> sheet = last->navigationController();
    if (!sheet)
        sheet = last;
    sheet->dismissFromPresenter(true);
    // Torn down after the tap that closed it has returned.
    platform::DispatchQueue::main().async([sheet] { tearDownScreens(sheet); });
}

void SortCoordinator::finish() {
    if (auto parent = parentCoordinator())
        parent->childDidFinish(shared_from_this());
}

void SortCoordinator::didApply(const QList<Sort>& sort) {
    if (auto target = delegate.lock())
        target->didApplySort(sort);
    finish();
}

void SortCoordinator::presentationDidDismiss(platform::ViewController& presented) {
    auto* navigation = dynamic_cast<platform::NavigationController*>(&presented);
    const bool isPicker =
        navigation && !navigation->viewControllers().empty() &&
        std::dynamic_pointer_cast<SelectableListViewController>(navigation->viewControllers().front());
    if (isPicker) {
        auto& stack = childViewControllerStack();
        const auto found = std::find_if(stack.begin(), stack.end(), [&](const auto& entry) {
            return entry && entry->navigationController().get() == navigation;
        });
        if (found != stack.end()) {
            auto screen = *found;
            stack.erase(found);
            platform::DispatchQueue::main().async([screen] { tearDownScreens(screen); });
        }
        return;
    }
    // The editor's own sheet: the flow ends, so the parent drops it (no leaked coordinator).
    finish();
}

} // namespace shelvara
