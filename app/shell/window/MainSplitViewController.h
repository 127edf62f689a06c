#pragma once
// The window's root in the sidebar arrangement: the sidebar (in its own navigation controller, titled
// "Shelvara") in the primary column and the tab bar controller, or the list chosen in the sidebar, in the
// secondary column. It refers to the tab bar controller weakly; the column holds it.

#include "app/shell/flow/RootViewProtocol.h"
#include "platform/ui/SplitViewController.h"

namespace shelvara {

class MainSplitViewController : public platform::SplitViewController, public RootViewProtocol {
    Q_OBJECT
public:
    MainSplitViewController() = default;

    // The split view with the sidebar beside the tab bar controller.
    static std::shared_ptr<MainSplitViewController>
    makeSplitViewController(const std::shared_ptr<MainTabBarController>& tabBarController,
                            const std::shared_ptr<platform::ViewController>& sidebar);

    void setMainTabBarController(std::weak_ptr<MainTabBarController> controller) {
        m_mainTBC = std::move(controller);
    }

    // The controller of a column.
    using platform::SplitViewController::viewController;

    // RootViewProtocol
    std::shared_ptr<platform::ViewController> viewController() override;
    std::shared_ptr<MainTabBarController> mainTabBarController() const override { return m_mainTBC.lock(); }
    void open(const QUrl& url) override;

private:
    std::weak_ptr<MainTabBarController> m_mainTBC;
};

} // namespace shelvara
