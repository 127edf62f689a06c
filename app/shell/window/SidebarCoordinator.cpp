/*
 * Opens the settings flow from the sidebar and keeps track of it as a child coordinator.
 * showSettings first looks for a flow already on screen, then clears leftover children, builds a
 * new flow and presents it. The child is recorded before the flow starts, but its view controller
 * joins the stack only once the presentation has completed.
 */
#include "app/shell/window/SidebarCoordinator.h"

#include "app/shell/window/MainNavigationController.h"

#include <QWidget>
#include <algorithm>

namespace shelvara {

SidebarCoordinator::SidebarCoordinator(std::shared_ptr<RepositoryFactory> repositoryFactory, AppLinks links,
                                       ScreenProviders::Settings settingsProvider,
                                       std::shared_ptr<platform::NavigationController> navigationController,
                                       std::weak_ptr<platform::ViewController> viewController)
    : BaseCoordinator(std::move(navigationController)), m_repositoryFactory(std::move(repositoryFactory)),
      m_links(std::move(links)), m_settingsProvider(std::move(settingsProvider)),
      m_viewController(std::move(viewController)) {}

// The const_cast is there to reach the child list from a const method; the loop only reads it. A
// child counts only while its flow is presented.
std::shared_ptr<Coordinator> SidebarCoordinator::settingsCoordinator() const {
    for (const auto& child : const_cast<SidebarCoordinator*>(this)->childCoordinators())
        if (auto flow = child->flowViewController(); flow && flow->isPresented())
            return child;
    return nullptr;
}

void SidebarCoordinator::showSettings() {
    // One settings flow at a time: a second press brings the open one to the front.
    if (auto shown = settingsCoordinator()) {
        if (QWidget* sheet = shown->flowViewController()->sheetWindow()) {
            sheet->raise();
            sheet->activateWindow();
        }
        return;
    }
    // A child whose sheet went without telling (none should) is dropped before a new flow starts.
    auto stale = childCoordinators();
    // Walks a copy, because childDidFinish may change the list itself.
    for (const auto& child : stale)
        childDidFinish(child);

    auto presenter = m_viewController.lock();
    if (!presenter || !m_settingsProvider)
        return;
    auto navigation = platform::ViewController::make<MainNavigationController>();
    auto settings = m_settingsProvider(navigation, m_repositoryFactory, true, m_links);
    if (!settings)
        return;
    settings->setParentCoordinator(weak_from_this());
    // This list keeps the flow alive: the local pointer ends with the method, and the completion
    // below holds weak ones.
    childCoordinators().push_back(settings);
    settings->start();
    auto flow = settings->flowViewController();
    if (!flow) {
        // Takes back the child added above, which requires that start() left it last in the list.
        childCoordinators().pop_back();
        return;
    }
    flow->setPresentationDelegate(std::static_pointer_cast<platform::PresentationDelegate>(settings));
    std::weak_ptr<Coordinator> weakSelf = weak_from_this();
    std::weak_ptr<Coordinator> weakSettings = settings;
    std::weak_ptr<platform::ViewController> weakFlow = flow;
    // The completion can run after things have changed, so it holds weak pointers and goes on only
    // if coordinator, settings and flow still exist and the flow is still presented.
    presenter->present(flow, animation(), [weakSelf, weakSettings, weakFlow] {
        auto self = weakSelf.lock();
        auto settings = weakSettings.lock();
        auto flow = weakFlow.lock();
        if (!self || !settings || !flow || !flow->isPresented())
            return;
        const auto& children = self->childCoordinators();
        // Settings that have finished meanwhile are no longer a child, and their flow must not
        // enter the stack.
        if (std::find(children.begin(), children.end(), settings) == children.end())
            return;
        self->childViewControllerStack().push_back(flow);
    });
}

} // namespace shelvara
