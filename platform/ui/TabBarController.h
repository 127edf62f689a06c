#pragma once
// Shows one of several screens at a time, chosen by index; the tab bar itself can be hidden (a sidebar or a
// toolbar chooses instead). The delegate learns when the user picks a tab.

#include "platform/ui/ViewController.h"

class QTabBar;

namespace platform {

class ContainerPages;
class TabBarController;

class TabBarControllerDelegate {
public:
    virtual ~TabBarControllerDelegate() = default;
    virtual void tabBarControllerDidSelect(TabBarController& tabBarController, ViewController& selected) = 0;
};

class TabBarController : public ViewController {
    Q_OBJECT
public:
    TabBarController() = default;
    ~TabBarController() override;

    void setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers);
    const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return m_controllers; }
    int selectedIndex() const { return m_selected; }
    // Shows the screen at the index; an index out of range changes nothing.
    void setSelectedIndex(int index);
    std::shared_ptr<ViewController> selectedViewController() const;
    void setTabBarHidden(bool hidden);
    bool isTabBarHidden() const { return m_tabBarHidden; }
    void setDelegate(std::weak_ptr<TabBarControllerDelegate> delegate) { m_delegate = std::move(delegate); }
    QTabBar* tabBar();

    std::vector<std::shared_ptr<ViewController>> visibleChildren() const override;
    std::vector<std::shared_ptr<ViewController>> childViewControllers() const override {
        return m_controllers;
    }

protected:
    QWidget* loadView() override;
    void installChildViews() override;

private:
    void rebuildTabs();
    void select(int index, bool byUser);

    std::vector<std::shared_ptr<ViewController>> m_controllers;
    int m_selected = -1;
    bool m_tabBarHidden = false;
    std::weak_ptr<TabBarControllerDelegate> m_delegate;
    QTabBar* m_tabBar = nullptr;
    ContainerPages* m_pages = nullptr;
};

} // namespace platform
