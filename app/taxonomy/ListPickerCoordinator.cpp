/*
 * Runs the part of a picker's life that its subclasses share, from pushing the list to telling the
 * parent that the flow is over. A subclass builds its screen and passes it to showList, which
 * registers the picker with the navigation controller. The end then comes from a subclass calling
 * reportFinished, or from navigationControllerDidShow noticing that the list was popped.
 */
#include "app/taxonomy/ListPickerCoordinator.h"

namespace shelvara {

ListPickerCoordinator::ListPickerCoordinator(
    std::shared_ptr<platform::NavigationController> navigationController,
    std::shared_ptr<RepositoryFactory> repositoryFactory, bool selectable)
    : BaseCoordinator(std::move(navigationController)), m_repositoryFactory(std::move(repositoryFactory)),
      m_selectable(selectable) {}

void ListPickerCoordinator::showList(const std::shared_ptr<platform::ViewController>& screen) {
    auto navigation = navigationController();
    // Without a navigation controller nothing is shown and the parent is not told.
    if (!navigation)
        return;
    auto self = shared_from_this();
    navigation->setPresentationDelegate(std::static_pointer_cast<platform::PresentationDelegate>(self));
    navigation->pushViewController(screen, true);
    navigation->setDelegate(std::static_pointer_cast<platform::NavigationControllerDelegate>(self));
}

void ListPickerCoordinator::reportFinished() {
    const auto self = shared_from_this(); // the parent may let go of this flow
    if (auto parent = parentCoordinator())
        parent->childDidFinish(self);
}

void ListPickerCoordinator::popAndReportFinished() {
    const auto self = shared_from_this();
    // When the list is the sheet's first screen there is nothing to pop; the parent closes the sheet.
    if (auto navigation = navigationController())
        navigation->popViewController(true);
    reportFinished();
}

void ListPickerCoordinator::navigationControllerDidShow(platform::NavigationController& navigationController,
                                                        const platform::NavigationTransition& transition) {
    const auto self = shared_from_this();
    // A popped screen counts only if the stack no longer contains it and the subclass recognises
    // it as its list.
    for (const auto& gone : transition.popped)
        if (gone && !navigationController.contains(gone.get()) && isList(*gone)) {
            // Cleared before reporting, because the parent may drop this picker in response.
            navigationController.setDelegate({});
            reportFinished();
            break;
        }
    Coordinator::navigationControllerDidShow(navigationController, transition);
}

} // namespace shelvara
