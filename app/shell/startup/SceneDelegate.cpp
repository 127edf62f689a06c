/*
 * Builds the main window from one repository factory and takes it down again. connectScene makes
 * the window and its notice, then the factory, the flows and the root controller, and after these
 * the toolbar, the menus, the restored geometry and the first link, as each step uses what stands
 * before it. The factory and the sidebar are held weakly here and the root strongly. Until
 * connectScene has run, the calls that open a link, show the settings or raise the window do
 * nothing.
 */
#include "app/shell/startup/SceneDelegate.h"

#include "app/shell/startup/AppRepositoryFactory.h"
#include "app/shell/startup/RepositoryFactory.h"
#include "app/shell/startup/WindowStateKeeper.h"
#include "app/shell/window/MainMenu.h"
#include "app/shell/window/MainNavigationController.h"
#include "app/shell/window/MainSidebarViewController.h"
#include "app/shell/window/MainSplitViewController.h"
#include "app/shell/window/MainTabBarController.h"
#include "app/shell/window/MainToolbarDelegate.h"
#include "app/shell/window/NoticeBanner.h"
#include "kit/model/BookLink.h"
#include "kit/model/Colors.h"
#include "kit/model/Icons.h"
#include "kit/model/Preferences.h"
#include "kit/services/ReviewService.h"
#include "platform/core/Clock.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/SplitViewController.h"
#include "platform/ui/Window.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QDebug>
#include <QToolBar>

namespace shelvara {

// From here on m_userDefaults is never null, so connectScene dereferences it without a check. It
// is not owned and must outlive its use here.
SceneDelegate::SceneDelegate(ScreenProviders providers, AppLinks links, FactoryMaker makeFactory,
                             platform::UserDefaults* userDefaults)
    : m_providers(providers.completed()), m_links(std::move(links)), m_makeFactory(std::move(makeFactory)),
      m_userDefaults(userDefaults ? userDefaults : &platform::UserDefaults::standard()),
      m_toolbarDelegate(std::make_unique<MainToolbarDelegate>()) {}

SceneDelegate::~SceneDelegate() {
    // A window still open (the program ends without closing it) keeps its state too.
    if (m_windowState && m_window && m_window->isVisible())
        m_windowState->save();
    // The notice goes first: shown over a sheet, it would follow the sheets into a window being destroyed.
    delete m_noticeBanner.data();
    // The window lets go of the root's view before the controllers go.
    m_window.reset();
    // Left to the members' own destruction, the root, declared after the window, would go before
    // it.
    m_rootViewController.reset();
}

void SceneDelegate::connectScene(const Options& options) {
    m_window = std::make_unique<platform::Window>();
    m_window->setWindowTitle(QStringLiteral("Shelvara"));
    // The icon the user chose, when the program gave the application one.
    m_window->setWindowIcon(QApplication::windowIcon().isNull() ? Icons::appIconDefault()
                                                                : QApplication::windowIcon());
    // Made before the root controller, because makeRootViewController dereferences it to hand its
    // presenter to the factory.
    m_noticeBanner = new NoticeBanner(m_window.get());

    m_rootViewController = makeRootViewController(options.arrangement);
    auto tabBar = m_rootViewController->mainTabBarController();
    if (options.arrangement == Arrangement::tabBar) {
        m_toolbarDelegate->setMainTabBarController(tabBar);
        // The weak pointer is copied here, so makeRootViewController must have set it already.
        // Held weakly, the factory is not kept alive by the toolbar's callback.
        m_toolbarDelegate->setScreenLeft([factory = m_repositoryFactory] {
            if (auto repositories = factory.lock())
                if (auto books = repositories->localBookRepository())
                    books->listLeft();
        });
        m_toolbar = m_toolbarDelegate->install(*m_window);
    }
    // The sidebar or the toolbar chooses the screen.
    if (tabBar)
        tabBar->setTabBarHidden(true);
    installMenus();

    m_window->setRootViewController(m_rootViewController->viewController());
    // The size, place and sidebar width of the last session, or a first size that fits the screen.
    auto split =
        std::dynamic_pointer_cast<platform::SplitViewController>(m_rootViewController->viewController());
    // A root that is no split view has no splitter, so the keeper gets null for it. The restore
    // comes before the window is shown, so that it does not appear in one place and jump to
    // another.
    m_windowState = new WindowStateKeeper(*m_window, split ? split->splitter() : nullptr, *m_userDefaults);
    m_windowState->restore();
    m_window->makeKeyAndVisible();
    m_window->setTintColor(Colors::defaultTintColor());

    // Written only when no date is stored, so later starts keep the first one.
    Preferences preferences(*m_userDefaults);
    if (!preferences.firstAppStart())
        preferences.setFirstAppStart(platform::Clock::now());

    openFirstURL(options.links);
}

std::shared_ptr<RootViewProtocol> SceneDelegate::makeRootViewController(Arrangement arrangement) {
    std::shared_ptr<RepositoryFactory> factory = m_makeFactory ? m_makeFactory() : nullptr;
    // Reached when there is no maker and also when the maker answers null.
    if (!factory)
        factory = std::make_shared<AppRepositoryFactory>();
    // A factory of another kind, built by m_makeFactory, goes without the notice's presenter.
    if (auto appFactory = std::dynamic_pointer_cast<AppRepositoryFactory>(factory))
        appFactory->setFeedbackNoticePresenter(m_noticeBanner->presenter());
    // The local pointer keeps the factory alive while the flows are built; afterwards it lives
    // through the objects and closures that hold it.
    m_repositoryFactory = factory;

    // Asked before any screen exists (on a first start the first start is not recorded yet).
    if (auto review = factory->reviewService())
        review->showReviewAtStartup();

    const ScreenProviders fallback = ScreenProviders::placeholders();
    // Gives each flow a navigation controller of its own. A provider may answer null; the
    // placeholder then builds its flow in the same navigation controller.
    auto topLevel = [&](const ScreenProviders::TopLevel& provider,
                        const ScreenProviders::TopLevel& placeholder) {
        auto navigation = platform::ViewController::make<MainNavigationController>();
        auto coordinator = provider(navigation, factory, m_links);
        return coordinator ? coordinator : placeholder(navigation, factory, m_links);
    };
    auto library = topLevel(m_providers.library, fallback.library);
    auto wishlist = topLevel(m_providers.wishlist, fallback.wishlist);
    auto statistics = topLevel(m_providers.statistics, fallback.statistics);
    auto quotes = topLevel(m_providers.quotes, fallback.quotes);

    std::shared_ptr<Coordinator> settings;
    // With the sidebar, `settings` stays null and the tab bar controller gets four flows;
    // showSettings then goes to the sidebar.
    if (arrangement == Arrangement::tabBar) {
        auto navigation = platform::ViewController::make<MainNavigationController>();
        settings = m_providers.settings(navigation, factory, false, m_links);
        if (!settings)
            settings = fallback.settings(navigation, factory, false, m_links);
    }
    auto tabBar =
        platform::ViewController::make<MainTabBarController>(library, wishlist, statistics, quotes, settings);
    std::weak_ptr<Coordinator> weakLibrary = library;
    // The library flow is held weakly, so openBook can be handed null once that flow has gone. The
    // factory is captured strongly and lives at least as long as this closure.
    tabBar->setBookOpener([weakLibrary, factory, openBook = m_providers.openBook](const QString& bookId) {
        openBook(weakLibrary.lock(), factory, bookId);
    });

    if (arrangement == Arrangement::tabBar)
        return tabBar;
    // The tab bar controller still holds the screens in this arrangement, beside the sidebar.
    // m_sidebar is set only here, which is how showSettings tells the two arrangements apart.
    auto sidebar =
        platform::ViewController::make<MainSidebarViewController>(factory, m_links, m_providers, tabBar);
    m_sidebar = sidebar;
    return MainSplitViewController::makeSplitViewController(tabBar, sidebar);
}

void SceneDelegate::installMenus() {
    m_menu = new MainMenu(*m_window, [this] { showSettings(); });
}

void SceneDelegate::showSettings() {
    if (auto sidebar = m_sidebar.lock()) {
        sidebar->showSettings();
        return;
    }
    // The tab-bar arrangement: the toolbar's switcher shows the settings tab (and marks its segment).
    auto* group = m_toolbar ? m_toolbar->findChild<QButtonGroup*>(QStringLiteral("segmentedGroup")) : nullptr;
    // Id 4 is the settings' place, counted from 0, in the order given to MainTabBarController:
    // library 0, wishlist 1, statistics 2, quotes 3, settings 4. A change of that order must be
    // made here too.
    if (QAbstractButton* segment = group ? group->button(4) : nullptr)
        segment->click();
}

void SceneDelegate::openFirstURL(const QStringList& links) {
    if (links.isEmpty() || !m_rootViewController)
        return;
    const QString& link = links.first();
    auto id = BookLink::bookId(link);
    if (!id) {
        // The link comes from outside, so at most 200 characters of it reach the log.
        qWarning().noquote() << "Shelvara: ignored the link" << link.left(200) << "-" << id.error().message();
        return;
    }
    // The root gets a link built anew from the parsed id, not the text that came in.
    m_rootViewController->open(BookLink::url(*id));
}

// Null before connectScene and again once the notice is destroyed, as a QPointer clears itself.
NoticeBanner* SceneDelegate::noticeBanner() const {
    return m_noticeBanner.data();
}

void SceneDelegate::activate() {
    if (!m_window)
        return;
    // Asked only of a minimized window: on a maximized one showNormal would undo the maximizing.
    if (m_window->isMinimized())
        m_window->showNormal();
    m_window->makeKeyAndVisible();
}

} // namespace shelvara
