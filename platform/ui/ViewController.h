#pragma once
// The base of every screen and container. A controller owns its view (built on first use by loadView and
// viewDidLoad), a navigation item, a title and key commands; containers tell it when it appears and
// disappears; it presents other controllers as sheets stacked over its window and dismisses them.
// Controllers are shared objects made with ViewController::make<T>(...), main thread only.

#include "platform/ui/KeyCommand.h"
#include "platform/ui/NavigationItem.h"

#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

class QAction;

namespace platform {

class NavigationController;
class PresentationDelegate;
class SheetWindow;

// What a tab shows for a controller.
struct TabBarItem {
    QString title;
    QIcon image;
    QIcon selectedImage;
};

class ViewController : public QObject, public std::enable_shared_from_this<ViewController> {
    Q_OBJECT
public:
    enum class Appearance { disappeared, appearing, appeared, disappearing };

    ViewController();
    ~ViewController() override;

    // Makes a controller whose QObject part is deleted from the event loop once the last holder lets go, so
    // a screen may be released from inside one of its own slots.
    template <class T, class... Args> static std::shared_ptr<T> make(Args&&... args) {
        return std::shared_ptr<T>(new T(std::forward<Args>(args)...),
                                  [](T* controller) { destroy(controller); });
    }

    // The view, loaded on first use.
    QWidget* view();
    bool isViewLoaded() const { return !m_view.isNull(); }
    void loadViewIfNeeded() { (void)view(); }
    // True while the view is loaded and shown in a visible window.
    bool isViewVisible() const;

    QString title() const { return m_title; }
    void setTitle(const QString& title);
    NavigationItem& navigationItem() { return *m_navigationItem; }
    const NavigationItem& navigationItem() const { return *m_navigationItem; }
    const TabBarItem& tabBarItem() const { return m_tabBarItem; }
    void setTabBarItem(TabBarItem item);

    // Containment: the container that shows this controller, and the nearest navigation controller above.
    std::shared_ptr<ViewController> parentViewController() const { return m_parent.lock(); }
    std::shared_ptr<NavigationController> navigationController() const;
    template <class T> std::shared_ptr<T> ancestor() const {
        for (auto parent = m_parent.lock(); parent; parent = parent->m_parent.lock())
            if (auto typed = std::dynamic_pointer_cast<T>(parent))
                return typed;
        return {};
    }
    // The controllers a container shows at the moment (they appear and disappear with it).
    virtual std::vector<std::shared_ptr<ViewController>> visibleChildren() const { return {}; }
    // Every controller a container holds.
    virtual std::vector<std::shared_ptr<ViewController>> childViewControllers() const {
        return visibleChildren();
    }

    // Appearance, driven by containers, windows and sheets. begin(true) runs viewWillAppear, end runs
    // viewDidAppear; begin(false) and end run the disappearing pair. Visible children follow.
    void beginAppearanceTransition(bool appearing, bool animated);
    void endAppearanceTransition();
    Appearance appearance() const { return m_appearance; }

    // Presentation. The controller is shown as a modal sheet over this controller's window (over the
    // topmost sheet already stacked there), centred, of its preferred content size (a container without
    // one: its first screen's that has one; else 640 x 600) within this controller's window (not within
    // the sheet it is stacked on). The completion runs on
    // the main queue once it is on screen;
    // it also runs when the sheet was dismissed again before that. A controller that is already presented
    // is not presented twice (nothing happens, no completion).
    void present(std::shared_ptr<ViewController> controller, bool animated,
                 std::function<void()> completion = {});
    // Dismisses what this controller presented (all of its sheets, with what they presented); when it
    // presents nothing, dismisses this controller's own sheet. The completion runs on the main queue.
    void dismiss(bool animated, std::function<void()> completion = {});
    // Takes this controller's own sheet down, with every sheet opened from it; other sheets of the same
    // opener stay. Without a sheet only the completion runs.
    void dismissFromPresenter(bool animated, std::function<void()> completion = {});
    // The most recent sheet opened from this controller, and all of them in order.
    std::shared_ptr<ViewController> presentedViewController() const;
    const std::vector<std::shared_ptr<ViewController>>& presentedViewControllers() const {
        return m_presented;
    }
    std::shared_ptr<ViewController> presentingViewController() const { return m_presenting.lock(); }
    bool isPresented() const { return !m_presenting.expired(); }
    // The window that hosts this controller's sheet (null when it is not presented).
    QWidget* sheetWindow() const;

    // A sheet the user may not close by the window's close button or Esc.
    bool isModalInPresentation() const { return m_modalInPresentation; }
    void setModalInPresentation(bool modal) { m_modalInPresentation = modal; }
    void setPresentationDelegate(std::weak_ptr<PresentationDelegate> delegate) {
        m_presentationDelegate = std::move(delegate);
    }
    std::shared_ptr<PresentationDelegate> presentationDelegate() const {
        return m_presentationDelegate.lock();
    }
    QSize preferredContentSize() const { return m_preferredContentSize; }
    void setPreferredContentSize(QSize size) { m_preferredContentSize = size; }
    // The user asked to close this controller's sheet: honours isModalInPresentation and the delegate.
    // Returns whether the sheet goes.
    virtual bool requestUserDismissal();

    // Key commands. The commands are installed on the view whenever it is about to appear and by
    // reloadKeyCommands(); they fire while the view is visible in the active window. A key that the
    // window's menu bar binds is left to the menu (the command's action then has no shortcut), so that
    // each key is bound once per window.
    virtual std::vector<KeyCommand> keyCommands() const { return {}; }
    void reloadKeyCommands();
    const std::vector<QAction*>& keyCommandActions() const { return m_keyActions; }
    // Runs the installed command with this key sequence; false when there is none.
    bool performKeyCommand(const QKeySequence& sequence);

    // Pairs a child controller with this container (containers call these).
    void adoptChild(const std::shared_ptr<ViewController>& child);
    void releaseChild(const std::shared_ptr<ViewController>& child);

signals:
    void titleChanged(const QString& title);
    void tabBarItemChanged();

protected:
    virtual QWidget* loadView();
    // Containers put their children's views into their own view here, once the view exists and before
    // viewDidLoad (a child's view may ask for its container's view while it loads).
    virtual void installChildViews() {}
    virtual void viewDidLoad() {}
    virtual void viewWillAppear(bool animated) { (void)animated; }
    virtual void viewDidAppear(bool animated) { (void)animated; }
    virtual void viewWillDisappear(bool animated) { (void)animated; }
    virtual void viewDidDisappear(bool animated) { (void)animated; }
    // The view changed its size (a window resize, a split moved).
    virtual void viewDidResize(const QSize& oldSize, const QSize& newSize) {
        (void)oldSize;
        (void)newSize;
    }
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class SheetWindow;
    static void destroy(ViewController* controller);
    void closeSheet(bool notifyAppearance);
    void yieldKeysToMenuBar();

    QPointer<QWidget> m_view;
    QString m_title;
    NavigationItem* m_navigationItem;
    TabBarItem m_tabBarItem;
    std::weak_ptr<ViewController> m_parent;
    Appearance m_appearance = Appearance::disappeared;
    bool m_animatedTransition = false;

    std::vector<std::shared_ptr<ViewController>> m_presented;
    std::weak_ptr<ViewController> m_presenting;
    QPointer<SheetWindow> m_sheet;
    bool m_modalInPresentation = false;
    std::weak_ptr<PresentationDelegate> m_presentationDelegate;
    QSize m_preferredContentSize;

    std::vector<QAction*> m_keyActions;
};

} // namespace platform
