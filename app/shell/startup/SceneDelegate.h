#pragma once
// Assembles the main window: one repository factory, the top-level flows, the root controller (the split
// view with the sidebar, or the tab bar controller with the "MainToolbar" switcher), the window with its
// menus (no Help menu), its failure notice and its size, place and sidebar width kept from the last
// session. It asks the review service at once, records the first start when none is stored and opens the
// first link it was given once the window is shown.

#include "app/shell/flow/ScreenProviders.h"
#include "app/shell/startup/AppLinks.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>

class QToolBar;

namespace platform {
class UserDefaults;
class Window;
} // namespace platform

namespace shelvara {

class MainMenu;
class MainSidebarViewController;
class MainToolbarDelegate;
class NoticeBanner;
class RepositoryFactory;
class RootViewProtocol;
class WindowStateKeeper;

class SceneDelegate : public QObject {
    Q_OBJECT
public:
    enum class Arrangement {
        // The split view with the sidebar beside the top-level screens.
        sidebar,
        // The tab bar controller with five tabs (settings included), switched by the window toolbar.
        tabBar,
    };
    struct Options {
        Arrangement arrangement = Arrangement::sidebar;
        // Links the program was opened with; the first is opened once the window is shown.
        QStringList links;
    };
    using FactoryMaker = std::function<std::shared_ptr<RepositoryFactory>()>;

    // makeFactory: builds the scene's repository factory (an AppRepositoryFactory when empty);
    // userDefaults: where the first start is recorded (the program's standard preferences when null).
    explicit SceneDelegate(ScreenProviders providers, AppLinks links = AppLinks::standard(),
                           FactoryMaker makeFactory = {}, platform::UserDefaults* userDefaults = nullptr);
    ~SceneDelegate() override;

    // The scene set-up: builds everything and shows the window.
    void connectScene(const Options& options);
    // Opens the first of the links (a book link); the others are ignored. Nothing without a root.
    void openFirstURL(const QStringList& links);
    // Shows the window in front (a second start of the program asked for it).
    void activate();
    // Opens the settings: the sidebar's settings flow, or the settings tab of the tab-bar arrangement.
    void showSettings();

    platform::Window* window() const { return m_window.get(); }
    std::shared_ptr<RootViewProtocol> rootViewController() const { return m_rootViewController; }
    MainToolbarDelegate* toolbarDelegate() const { return m_toolbarDelegate.get(); }
    QToolBar* toolbar() const { return m_toolbar; }
    NoticeBanner* noticeBanner() const;
    MainMenu* menu() const { return m_menu; }
    WindowStateKeeper* windowState() const { return m_windowState; }
    std::shared_ptr<MainSidebarViewController> sidebar() const { return m_sidebar.lock(); }
    // The factory of the scene while anything holds it.
    std::shared_ptr<RepositoryFactory> repositoryFactory() const { return m_repositoryFactory.lock(); }

private:
    std::shared_ptr<RootViewProtocol> makeRootViewController(Arrangement arrangement);
    void installMenus();

    ScreenProviders m_providers;
    AppLinks m_links;
    FactoryMaker m_makeFactory;
    platform::UserDefaults* m_userDefaults;

    std::unique_ptr<platform::Window> m_window;
    std::shared_ptr<RootViewProtocol> m_rootViewController;
    std::unique_ptr<MainToolbarDelegate> m_toolbarDelegate;
    QToolBar* m_toolbar = nullptr;
    // Shows over a sheet while a notice is up there, so held weakly.
    QPointer<NoticeBanner> m_noticeBanner;
    MainMenu* m_menu = nullptr;
    WindowStateKeeper* m_windowState = nullptr;
    std::weak_ptr<MainSidebarViewController> m_sidebar;
    std::weak_ptr<RepositoryFactory> m_repositoryFactory;
};

} // namespace shelvara
