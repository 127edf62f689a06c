// The main window with the list screens, as a user meets it: the empty library while searching, every key
// bound once per window in both arrangements, a book link that names no book, and what the store keeps of a
// list's reads once the list is left.

#include "platform/ui/Window.h"
#include "ListsFixture.h"
#include "app/lists/ListScreenProviders.h"
#include "app/shell/books/SearchableBookListCollectionViewController.h"
#include "app/shell/startup/AppRepositoryFactory.h"
#include "app/shell/startup/LocalAppSettingsManager.h"
#include "app/shell/startup/SceneDelegate.h"
#include "app/shell/window/MainSidebarViewController.h"
#include "app/shell/window/MainTabBarController.h"
#include "app/shell/window/SidebarContent.h"
#include "kit/model/Preferences.h"
#include "kit/persistence/LocalBookRepository.h"
#include "kit/persistence/LocalTagRepository.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/SearchBar.h"
#include "support/TestEnvironment.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QFileInfo>
#include <QLineEdit>
#include <QMap>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>
#include <QToolBar>
#include <gtest/gtest.h>
#include <map>
#include <mutex>

using namespace shelvara;
using Arrangement = SceneDelegate::Arrangement;
using Screen = SearchableBookListCollectionViewController;

namespace {

// A library of its own, and the window over it with the real list screens.
struct WindowFixture {
    WindowFixture() {
        const QString folder = testsupport::makeTempDir();
        group = folder + QStringLiteral("/group");
        qputenv("SHELVARA_GROUP_CONTAINER", group.toUtf8());
        defaults = std::make_unique<platform::UserDefaults>(folder + QStringLiteral("/defaults.json"));
        AppRepositoryFactory::Environment environment;
        environment.userDefaults = defaults.get();
        factory = std::make_shared<AppRepositoryFactory>(environment);
    }
    ~WindowFixture() {
        scene.reset();
        testsupport::drainMainQueue();
    }

    // links: the book links the program was started with.
    void open(Arrangement arrangement, const QStringList& links = {}) {
        ScreenProviders providers;
        installListProviders(providers);
        auto shared = factory;
        scene = std::make_unique<SceneDelegate>(
            providers, AppLinks::standard(), [shared] { return shared; }, defaults.get());
        scene->connectScene({arrangement, links});
        testsupport::drainMainQueue();
    }
    void addTag(const QString& id, const QString& name) {
        bool done = false;
        factory->localTagRepository()->insert(Tag(id, name, std::nullopt, 0),
                                              [&](platform::Result<bool>) { done = true; });
        ASSERT_TRUE(testsupport::waitUntil([&] { return done; }));
    }
    std::shared_ptr<MainTabBarController> tabBar() const {
        return scene->rootViewController()->mainTabBarController();
    }
    // The list screen of the library tab.
    std::shared_ptr<Screen> libraryScreen() const {
        auto navigation =
            std::dynamic_pointer_cast<platform::NavigationController>(tabBar()->viewControllers().at(0));
        return navigation ? std::dynamic_pointer_cast<Screen>(navigation->topViewController()) : nullptr;
    }

    QString group; // the group container
    std::unique_ptr<platform::UserDefaults> defaults;
    std::shared_ptr<AppRepositoryFactory> factory;
    std::unique_ptr<SceneDelegate> scene;
};

bool reachesMenuBar(const QMenu* menu, const QMenuBar* bar, int depth = 0) {
    if (!menu || depth > 8)
        return false;
    for (const QObject* holder : menu->menuAction()->associatedObjects()) {
        if (holder == bar)
            return bar->isVisible() || bar->isNativeMenuBar() || bar->parentWidget();
        if (reachesMenuBar(qobject_cast<const QMenu*>(holder), bar, depth + 1))
            return true;
    }
    return false;
}

// Every key sequence a key press in the window reaches now, with what binds it: the enabled actions of
// the window's visible widgets and of its menu bar, and its enabled shortcuts on visible widgets.
QMap<QString, QObjectList> boundKeys(QMainWindow* window) {
    QMap<QString, QObjectList> bound;
    const auto* bar = qobject_cast<const QMenuBar*>(window->menuWidget());
    for (QAction* action : window->findChildren<QAction*>()) {
        if (!action->isEnabled() || action->shortcuts().isEmpty())
            continue;
        bool active = false;
        for (QObject* holder : action->associatedObjects()) {
            if (auto* menu = qobject_cast<QMenu*>(holder))
                active = active || reachesMenuBar(menu, bar);
            else if (auto* widget = qobject_cast<QWidget*>(holder))
                active = active || (widget->isVisible() && widget->window() == window);
        }
        if (!active)
            continue;
        for (const QKeySequence& sequence : action->shortcuts())
            bound[sequence.toString()].append(action);
    }
    for (QShortcut* shortcut : window->findChildren<QShortcut*>()) {
        auto* parent = qobject_cast<QWidget*>(shortcut->parent());
        if (!shortcut->isEnabled() || !parent || !parent->isVisible())
            continue;
        for (const QKeySequence& sequence : shortcut->keys())
            bound[sequence.toString()].append(shortcut);
    }
    return bound;
}

QString describe(const QObjectList& owners) {
    QStringList names;
    for (const QObject* owner : owners) {
        const auto* action = qobject_cast<const QAction*>(owner);
        names << (action ? action->text() : QStringLiteral("a shortcut"));
    }
    return names.join(QStringLiteral(", "));
}

// The one action the key reaches in the window, or null.
QAction* actionFor(QMainWindow* window, const QKeySequence& sequence) {
    const QObjectList owners = boundKeys(window).value(sequence.toString());
    return owners.size() == 1 ? qobject_cast<QAction*>(owners.first()) : nullptr;
}

void expectEachKeyBoundOnce(QMainWindow* window, const std::string& where) {
    const auto bound = boundKeys(window);
    for (auto it = bound.begin(); it != bound.end(); ++it)
        EXPECT_EQ(it.value().size(), 1) << where << ": " << it.key().toStdString() << " is bound by "
                                        << describe(it.value()).toStdString();
    // The walk sees the menus and the screens' commands.
    for (const char* key : {"Ctrl+,", "Ctrl+Q", "Ctrl+M", "F11"})
        EXPECT_TRUE(bound.contains(QLatin1String(key))) << where << ": " << key;
}

} // namespace

TEST(Window, TheEmptyLibraryShowsOnePanelAtATimeWhileSearching) {
    WindowFixture fixture;
    fixture.open(Arrangement::sidebar);
    fixture.scene->window()->resize(1100, 700);
    auto screen = fixture.libraryScreen();
    ASSERT_TRUE(screen);
    QWidget* placeholder = screen->placeholderContainerView();
    QWidget* panel = screen->additionalActionContainerView();
    auto shown = [](QWidget* view) { return !view->isHidden() && Screen::alpha(view) == 1; };
    ASSERT_TRUE(testsupport::waitUntil([&] { return shown(placeholder); }));
    EXPECT_TRUE(panel->isHidden());

    platform::SearchBar* bar = screen->searchBar();
    ASSERT_TRUE(bar);
    bar->textField()->insert(QStringLiteral("orchard"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return placeholder->isHidden() && shown(panel); }));
    EXPECT_TRUE(
        testsupport::saveScreenshot(fixture.scene->window(), QStringLiteral("shell-empty-library-search")));

    bar->textField()->selectAll();
    bar->textField()->del();
    ASSERT_TRUE(testsupport::waitUntil([&] { return shown(placeholder) && panel->isHidden(); }));
}

TEST(Window, EveryKeyIsBoundOncePerWindowInBothArrangements) {
    WindowFixture fixture;
    fixture.addTag(QStringLiteral("t1"), QStringLiteral("Favourites"));
    fixture.open(Arrangement::sidebar);
    auto sidebar = fixture.scene->sidebar();
    ASSERT_TRUE(sidebar);
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return sidebar->indexPath(SidebarSection::tags, QStringLiteral("t1")).has_value(); }));
    const auto& ids = SidebarContent::mainIds();
    const std::pair<SidebarSection, QString> entries[] = {
        {SidebarSection::main, ids.library},
        {SidebarSection::main, ids.wishlist},
        {SidebarSection::main, ids.statistics},
        {SidebarSection::main, ids.quotes},
        {SidebarSection::readingStatus, SidebarContent::readingStatusSection().items.at(0).id},
        {SidebarSection::tags, QStringLiteral("t1")},
        {SidebarSection::main, ids.library},
    };
    for (const auto& [section, id] : entries) {
        sidebar->didSelectItem(*sidebar->indexPath(section, id));
        testsupport::drainMainQueue();
        expectEachKeyBoundOnce(fixture.scene->window(), "sidebar, " + id.toStdString());
    }
    // The search key reaches the list on screen.
    EXPECT_TRUE(actionFor(fixture.scene->window(), QKeySequence(Qt::CTRL | Qt::Key_F)));

    fixture.scene.reset();
    fixture.open(Arrangement::tabBar);
    auto* group = fixture.scene->toolbar()->findChild<QButtonGroup*>(QStringLiteral("segmentedGroup"));
    ASSERT_TRUE(group);
    for (int segment : {0, 1, 2, 3, 4, 0}) {
        group->button(segment)->click();
        testsupport::drainMainQueue();
        expectEachKeyBoundOnce(fixture.scene->window(), "tab bar, tab " + std::to_string(segment));
    }
}

TEST(Window, ABookLinkThatNamesNoBookSaysSoOnce) {
    WindowFixture fixture;
    fixture.open(Arrangement::sidebar);
    // Said on the thread the store answers on.
    static std::mutex mutex;
    static QStringList messages;
    messages.clear();
    auto previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& message) {
        std::lock_guard lock(mutex);
        messages.append(message);
    });
    fixture.scene->openFirstURL({QStringLiteral("shelvara://book?id=NO-SUCH-BOOK")});
    // Said once the store has answered; a second saying would come from work still under way then.
    testsupport::waitUntil([] {
        std::lock_guard lock(mutex);
        return !messages.filter(QStringLiteral("NO-SUCH-BOOK")).isEmpty();
    });
    testsupport::settle();
    qInstallMessageHandler(previous);
    const QStringList mentions = messages.filter(QStringLiteral("NO-SUCH-BOOK"));
    ASSERT_EQ(mentions.size(), 1) << messages.join(u'\n').toStdString();
    EXPECT_TRUE(mentions.first().contains(QStringLiteral("no book"))) << mentions.first().toStdString();
}

TEST(Window, AtItsMinimumWidthTheSearchStaysWithinReachAndCtrlFFocusesIt) {
    for (Arrangement arrangement : {Arrangement::sidebar, Arrangement::tabBar}) {
        const std::string name = arrangement == Arrangement::sidebar ? "sidebar" : "tabbar";
        WindowFixture fixture;
        fixture.open(arrangement);
        platform::Window* window = fixture.scene->window();
        QApplication::setActiveWindow(window);
        // The smallest width the window allows, then a wide one.
        for (int width : {1, 1100}) {
            const std::string where = name + " at " + std::to_string(width);
            window->resize(width, 640);
            testsupport::drainMainQueue();
            EXPECT_GE(window->width(), window->minimumSizeHint().width()) << where;
            auto screen = fixture.libraryScreen();
            ASSERT_TRUE(screen) << where;
            platform::SearchBar* bar = screen->searchBar();
            ASSERT_TRUE(bar) << where;
            EXPECT_TRUE(bar->isVisible()) << where;
            EXPECT_EQ(screen->isSearchBarInNavigationBar(), width > 1) << where;
            const QRect field(bar->textField()->mapTo(window, QPoint(0, 0)), bar->textField()->size());
            EXPECT_TRUE(window->rect().contains(field)) << where;
            EXPECT_GE(field.width(), 150) << where;
            // The sidebar keeps the width its entries need.
            if (auto sidebar = fixture.scene->sidebar()) {
                EXPECT_GE(sidebar->view()->width(), MainSidebarViewController::minimumWidth) << where;
            }
            // In the tab-bar arrangement the switcher shows whole, not folded behind an overflow button.
            if (QToolBar* toolbar = fixture.scene->toolbar()) {
                auto* group = toolbar->findChild<QButtonGroup*>(QStringLiteral("segmentedGroup"));
                ASSERT_TRUE(group) << where;
                for (QAbstractButton* segment : group->buttons())
                    EXPECT_TRUE(segment->isVisible()) << where << " " << segment->text().toStdString();
            }

            // Ctrl+F is bound once in the window and gives the field the focus.
            QAction* find = actionFor(window, QKeySequence(Qt::CTRL | Qt::Key_F));
            ASSERT_TRUE(find) << where;
            window->setFocus();
            find->trigger();
            EXPECT_TRUE(testsupport::waitUntil([&] {
                return QApplication::focusWidget() == bar->textField();
            })) << where;
            if (width == 1) {
                EXPECT_TRUE(testsupport::waitUntil([&] {
                    return !screen->placeholderContainerView()->isHidden() &&
                           Screen::alpha(screen->placeholderContainerView()) == 1;
                })) << where;
                EXPECT_TRUE(testsupport::saveScreenshot(window, QStringLiteral("shell-minimum-width-") +
                                                                    QString::fromStdString(name)));
            }
        }
    }
}

// A book link the program starts with opens the details at the size they have when opened from the list,
// also when another sheet (the first start's welcome) is open over the window by then.
TEST(Window, ABookLinkOpensTheDetailsAtTheirSizeFromTheList) {
    std::map<bool, QSize> sizes;
    for (const bool link : {false, true}) {
        SCOPED_TRACE(link ? "link" : "list");
        WindowFixture fixture;
        Book book(QStringLiteral("B-LINK"), nullptr);
        book.title = QStringLiteral("Dune");
        book.state = BookState::library;
        bool stored = false;
        fixture.factory->localBookRepository()->insert(book, true,
                                                       [&](platform::Result<bool>) { stored = true; });
        ASSERT_TRUE(testsupport::waitUntil([&] { return stored; }));
        Preferences().setIsFirstLaunch(link);
        fixture.open(Arrangement::sidebar,
                     link ? QStringList{QStringLiteral("shelvara://book?id=B-LINK")} : QStringList());
        if (!link) {
            auto list = fixture.libraryScreen();
            ASSERT_TRUE(list);
            ASSERT_TRUE(testsupport::waitUntil([&] { return list->shownBooks().size() == 1; }));
            list->presenter->didSelect(list->shownBooks().front());
        }
        QWidget* details = nullptr;
        ASSERT_TRUE(testsupport::waitUntil([&] {
            for (QWidget* widget : fixture.scene->window()->findChildren<QWidget*>())
                if (widget->isWindow() && widget->isVisible() &&
                    widget->findChild<QWidget*>(QStringLiteral("detailsView")))
                    details = widget;
            return details != nullptr;
        }));
        testsupport::drainMainQueue();
        sizes[link] = details->size();
        EXPECT_GE(details->width(), 600);
        testsupport::saveScreenshot(details, link ? QStringLiteral("window-details-from-link")
                                                  : QStringLiteral("window-details-from-list"));
    }
    Preferences().setIsFirstLaunch(false);
    EXPECT_EQ(sizes[true], sizes[false]);
}

// A list ordered by a key that no index gives (To Read, the Library by rating) reads every book for each of
// its pages, and the store file's pages those reads mapped count as the program's memory. Leaving the list
// for another screen, through the sidebar or the toolbar's switcher, lets them go.
TEST(Window, LeavingAListLetsGoOfThePagesItsReadsMapped) {
    struct Case {
        const char* name;
        Arrangement arrangement;
        bool libraryByRating;
        // Shows the list and answers its screen.
        std::function<std::shared_ptr<Screen>(WindowFixture&)> show;
        std::function<void(WindowFixture&)> leave;
    };
    const QString toRead = QStringLiteral("to-read");
    auto sidebarEntry = [](WindowFixture& fixture, SidebarSection section, const QString& id) {
        auto sidebar = fixture.scene->sidebar();
        sidebar->didSelectItem(*sidebar->indexPath(section, id));
    };
    const std::vector<Case> cases = {
        {"To Read, left for the Library in the sidebar", Arrangement::sidebar, false,
         [&](WindowFixture& fixture) {
             sidebarEntry(fixture, SidebarSection::readingStatus, toRead);
             auto list = fixture.scene->sidebar()->listCache().coordinator(SidebarListCache::Kind::readStatus,
                                                                           toRead);
             return list
                        ? std::dynamic_pointer_cast<Screen>(list->navigationController()->topViewController())
                        : nullptr;
         },
         [&](WindowFixture& fixture) {
             sidebarEntry(fixture, SidebarSection::main, SidebarContent::mainIds().library);
         }},
        {"the Library by rating, left for the Wishlist in the toolbar", Arrangement::tabBar, true,
         [](WindowFixture& fixture) { return fixture.libraryScreen(); },
         [](WindowFixture& fixture) {
             fixture.scene->toolbar()
                 ->findChild<QButtonGroup*>(QStringLiteral("segmentedGroup"))
                 ->button(1)
                 ->click();
         }},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        WindowFixture fixture;
        {
            // Written by another program: the window's connection to the store has read nothing of them yet.
            std::vector<liststest::StoredBook> books;
            for (int index = 0; index < 20000; ++index)
                books.push_back(
                    {QStringLiteral("R%1").arg(index), QStringLiteral("Book %1").arg(20000 - index)});
            liststest::ListsStore::openAt(fixture.group).write({}, {}, books);
        }
        if (test.libraryByRating)
            LocalAppSettingsManager(*fixture.defaults)
                .setSort({Sort(SortType::byRating, Sort::orderedDescending)}, BookListType::library());
        const QString store =
            QFileInfo(fixture.group + QStringLiteral("/library.sqlite")).canonicalFilePath();
        // Once that program has let go of the file (the last connection copies the log into it and empties
        // it), the window's reads map the file's pages instead of reading the log.
        ASSERT_TRUE(
            testsupport::waitUntil([&] { return QFileInfo(store + QStringLiteral("-wal")).size() == 0; }));
        fixture.open(test.arrangement);
        auto screen = test.show(fixture);
        ASSERT_TRUE(screen);
        ASSERT_TRUE(testsupport::waitUntil([&] { return screen->shownBooks().size() == 100; }));
        // Its second page, as the end of the first comes into view.
        screen->collectionView()->scrollToItem({0, 99});
        ASSERT_TRUE(testsupport::waitUntil([&] { return screen->shownBooks().size() == 200; }));
        testsupport::drainMainQueue();
        const qint64 before = testsupport::mappedKiB(store);
        ASSERT_GT(before, 2000) << "the list's reads mapped little of " << store.toStdString();

        test.leave(fixture);
        qint64 after = before;
        EXPECT_TRUE(testsupport::waitUntil([&] {
            after = testsupport::mappedKiB(store);
            return after < before / 10;
        })) << before
            << " KiB mapped before leaving the list, " << after << " after";
    }
}
