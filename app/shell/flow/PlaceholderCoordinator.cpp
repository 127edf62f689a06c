/*
 * Runs a flow that consists of one placeholder screen. start() makes the coordinator the
 * navigation controller's delegate, sets the tab item and pushes the screen, and m_screen doubles
 * as the sign that this has happened, so a second start() does nothing.
 */
#include "app/shell/flow/PlaceholderCoordinator.h"

#include "app/shell/flow/PlaceholderScreen.h"
#include "kit/model/Icons.h"

namespace shelvara {

PlaceholderCoordinator::PlaceholderCoordinator(
    std::shared_ptr<platform::NavigationController> navigationController, QString title, QString symbolName,
    QString selectedSymbolName, bool showDismiss)
    : BaseCoordinator(std::move(navigationController)), m_title(std::move(title)),
      m_symbolName(std::move(symbolName)), m_selectedSymbolName(std::move(selectedSymbolName)),
      m_showDismiss(showDismiss) {}

void PlaceholderCoordinator::start() {
    auto navigation = navigationController();
    if (!navigation || m_screen)
        return;
    // shared_from_this() needs a shared_ptr that already owns the object, so this cannot move to
    // the constructor.
    navigation->setDelegate(
        std::static_pointer_cast<platform::NavigationControllerDelegate>(shared_from_this()));
    navigation->setTabBarItem({m_title, Icons::icon(m_symbolName), Icons::icon(m_selectedSymbolName)});
    m_screen = platform::ViewController::make<PlaceholderScreen>(m_title, m_symbolName);
    if (m_showDismiss) {
        // The coordinator holds the screen, so a strong pointer in the screen's close action would
        // tie the two in a cycle.
        std::weak_ptr<Coordinator> weakSelf = weak_from_this();
        m_screen->setCloseAction([weakSelf] {
            auto self = weakSelf.lock();
            if (!self)
                return;
            // A parent ends the flow as its child; a flow without a parent dismisses its own
            // controller.
            if (auto parent = self->parentCoordinator())
                parent->childDidFinish(self);
            else if (auto presented = self->flowViewController())
                presented->dismissFromPresenter(true);
        });
    }
    navigation->pushViewController(m_screen, false);
}

} // namespace shelvara
