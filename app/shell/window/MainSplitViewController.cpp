/*
 * Assembles the window's root from an existing tab bar controller and sidebar, and passes incoming
 * links on to the tab bar controller, dropping them once that controller no longer exists.
 */
#include "app/shell/window/MainSplitViewController.h"

#include "app/shell/window/MainNavigationController.h"
#include "app/shell/window/MainTabBarController.h"
#include "platform/ui/NavigationBar.h"

#include <QSplitter>

namespace shelvara {

std::shared_ptr<MainSplitViewController> MainSplitViewController::makeSplitViewController(
    const std::shared_ptr<MainTabBarController>& tabBarController,
    const std::shared_ptr<platform::ViewController>& sidebar) {
    auto split = platform::ViewController::make<MainSplitViewController>();
    split->setPrimaryColumnWidth(240);
    // Kept besides the column's reference so that links still find the tab bar controller when the
    // secondary column shows a list. Being weak, it does not keep the controller alive.
    split->m_mainTBC = tabBarController;

    auto sidebarNavigation = platform::ViewController::make<MainNavigationController>();
    const QString title = QStringLiteral("Shelvara");
    sidebar->setTitle(title);
    sidebar->navigationItem().setTitle(title);
    sidebarNavigation->setViewControllers({sidebar}, false);
    // A flat bar over the sidebar, without the line under it.
    sidebarNavigation->navigationBar()->setShadowVisible(false);

    split->setViewController(sidebarNavigation, Column::primary);
    split->setViewController(tabBarController, Column::secondary);
    return split;
}

std::shared_ptr<platform::ViewController> MainSplitViewController::viewController() {
    // Works only on an object already owned by a shared_ptr.
    return shared_from_this();
}

void MainSplitViewController::open(const QUrl& url) {
    if (auto tabBar = m_mainTBC.lock())
        tabBar->open(url);
}

} // namespace shelvara
