#pragma once
// A stack of screens under a navigation bar: push shows a new screen on top, pop goes back; the bar shows
// the top screen's navigation item and a back button. The delegate learns after every change which screen
// is shown and which screens left the stack, so that it can tear them down.

#include "platform/ui/NavigationControllerDelegate.h"
#include "platform/ui/ViewController.h"

namespace platform {

class ContainerPages;
class NavigationBar;

class NavigationController : public ViewController {
    Q_OBJECT
public:
    using Stack = std::vector<std::shared_ptr<ViewController>>;

    NavigationController() = default;
    ~NavigationController() override;

    void pushViewController(std::shared_ptr<ViewController> controller, bool animated);
    // Pops the top screen; none when only the root is left.
    std::shared_ptr<ViewController> popViewController(bool animated);
    Stack popToRootViewController(bool animated);
    Stack popToViewController(const std::shared_ptr<ViewController>& controller, bool animated);
    void setViewControllers(Stack controllers, bool animated);

    const Stack& viewControllers() const { return m_stack; }
    std::shared_ptr<ViewController> topViewController() const;
    bool contains(const ViewController* controller) const;

    void setDelegate(std::weak_ptr<NavigationControllerDelegate> delegate) {
        m_delegate = std::move(delegate);
    }
    std::shared_ptr<NavigationControllerDelegate> delegate() const { return m_delegate.lock(); }

    NavigationBar* navigationBar();
    void setNavigationBarHidden(bool hidden);
    bool isNavigationBarHidden() const { return m_barHidden; }

    std::vector<std::shared_ptr<ViewController>> visibleChildren() const override;
    std::vector<std::shared_ptr<ViewController>> childViewControllers() const override { return m_stack; }

protected:
    QWidget* loadView() override;
    void installChildViews() override;

private:
    void transition(Stack newStack, bool animated);
    void updateBar();

    Stack m_stack;
    std::weak_ptr<NavigationControllerDelegate> m_delegate;
    NavigationBar* m_bar = nullptr;
    ContainerPages* m_pages = nullptr;
    bool m_barHidden = false;
};

} // namespace platform
