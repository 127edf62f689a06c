#include "ShellTestSupport.h"
#include "app/shell/startup/SceneDelegate.h"
#include "app/shell/window/MainSidebarViewController.h"
#include "app/shell/window/MainSplitViewController.h"
#include "app/shell/window/MainTabBarController.h"
#include "app/shell/window/MainToolbarDelegate.h"
#include "app/shell/window/NoticeBanner.h"
#include "app/shell/window/SidebarCoordinator.h"
#include "kit/model/Preferences.h"
#include "kit/services/FeedbackService.h"
#include "platform/core/Clock.h"
#include "platform/core/Localized.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/Window.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCoreApplication>
#include <QLabel>
#include <QMenuBar>
#include <QTabBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>
#include <thread>

using namespace shelltest;
using Arrangement = SceneDelegate::Arrangement;

namespace {

// Drains the main queue first, so that changes still queued are in the picture. ASSERT_FALSE
// returns from this helper alone: after a null grab the calling test is marked as failed but runs
// on. A save that fails is recorded together with the path it tried.
void saveScreenshot(QWidget* window, const QString& name) {
    testsupport::drainMainQueue();
    const QImage image = window->grab().toImage();
    ASSERT_FALSE(image.isNull());
    const QString path = testsupport::outputDir() + u'/' + name + QStringLiteral(".png");
    EXPECT_TRUE(image.save(path)) << path.toStdString();
}

// gtest makes a new fixture object for each test, so library, log and scene start afresh. The
// scene is declared last and therefore destroyed first, before the library whose defaults it holds
// as a plain pointer.
class SceneTest : public ::testing::Test {
protected:
    // Builds a scene without connecting it. The lambda keeps its own copy of the factory pointer,
    // so the scene works with the very factory a test reaches through library.factory; this is how
    // a test can report feedback there and see it in the window. The defaults are passed as a
    // plain pointer and have to outlive the scene.
    std::unique_ptr<SceneDelegate> makeScene(const ScreenProviders& providers) {
        auto factory = library.factory;
        return std::make_unique<SceneDelegate>(
            providers, AppLinks::standard(), [factory] { return factory; }, library.defaults.get());
    }
    // Destroys the scene while the library still exists, then lets queued work run now instead of
    // in the middle of the next test.
    void TearDown() override {
        scene.reset();
        testsupport::drainMainQueue();
    }

    TestLibrary library;
    std::shared_ptr<ProviderLog> log = std::make_shared<ProviderLog>();
    // Empty until a test calls makeScene(). Assigning a second scene imitates another start of the
    // program over the same library.
    std::unique_ptr<SceneDelegate> scene;
};

} // namespace

// Here the tab bar controller sits inside the split view and holds the screens, while its bar
// stays hidden because the sidebar does the switching. Settings gets no tab, so four controllers
// remain and there is no profile coordinator.
TEST_F(SceneTest, TheSidebarArrangementShowsTheSplitViewWithoutToolbarOrSettingsTab) {
    scene = makeScene(standInProviders(log));
    scene->connectScene({Arrangement::sidebar, {}});
    auto split = std::dynamic_pointer_cast<MainSplitViewController>(scene->rootViewController());
    // A failed cast gives a null pointer that the next lines would dereference, so this check has
    // to end the test and not just record the failure.
    ASSERT_TRUE(split);
    EXPECT_EQ(scene->window()->rootViewController(), split);
    EXPECT_TRUE(scene->window()->isVisible());
    auto tabBar = split->mainTabBarController();
    ASSERT_TRUE(tabBar);
    EXPECT_TRUE(tabBar->isTabBarHidden());
    EXPECT_FALSE(tabBar->tabBar()->isVisible());
    ASSERT_EQ(tabBar->viewControllers().size(), 4u);
    EXPECT_FALSE(tabBar->profileCoordinator());
    EXPECT_EQ(scene->toolbar(), nullptr);
    // Searches the widget tree as well as asking the scene, so a toolbar that was built but not
    // handed out would be noticed too.
    EXPECT_EQ(scene->window()->findChild<QToolBar*>(MainToolbarDelegate::toolbarIdentifier), nullptr);
    // The top-level flows were started once each, in order, when the tab bar controller loaded.
    ASSERT_EQ(log->topLevel.size(), 4u);
    for (const auto& flow : log->topLevel)
        EXPECT_EQ(flow->starts, 1);
    // Ties the order of the log to the order of the tabs: the fourth flow started must be the one
    // behind tab 3.
    EXPECT_EQ(tabBar->viewControllers()[3], log->topLevel[3]->navigationController());

    // The primary column holds a navigation controller around the sidebar, so the sidebar is
    // reached as its top screen and the program's title is read from its bar.
    auto sidebarNavigation = std::dynamic_pointer_cast<platform::NavigationController>(
        split->viewController(platform::SplitViewController::Column::primary));
    ASSERT_TRUE(sidebarNavigation);
    EXPECT_EQ(sidebarNavigation->topViewController(), scene->sidebar());
    EXPECT_EQ(sidebarNavigation->navigationBar()->titleLabel()->text(), QStringLiteral("Shelvara"));
}

// Here the tab bar controller is itself the root and has a fifth tab for the settings flow. Its
// own bar is hidden in this arrangement too; the toolbar's segments do the switching, so segment 3
// selects tab 3 and segment 4 the settings.
TEST_F(SceneTest, TheTabBarArrangementSwitchesFiveTabsWithTheMainToolbar) {
    scene = makeScene(standInProviders(log));
    scene->connectScene({Arrangement::tabBar, {}});
    auto tabBar = std::dynamic_pointer_cast<MainTabBarController>(scene->rootViewController());
    ASSERT_TRUE(tabBar);
    // The root answers with itself here, whereas the split view answers with the controller it
    // contains. Code that asks the root for the tab bar controller thus works in both
    // arrangements.
    EXPECT_EQ(tabBar->mainTabBarController(), tabBar);
    EXPECT_TRUE(tabBar->isTabBarHidden());
    ASSERT_EQ(tabBar->viewControllers().size(), 5u);
    ASSERT_EQ(log->settings.size(), 1u);
    EXPECT_EQ(tabBar->viewControllers()[4], log->settings[0]->flowViewController());
    EXPECT_EQ(scene->sidebar(), nullptr);

    QToolBar* toolbar = scene->toolbar();
    ASSERT_TRUE(toolbar);
    EXPECT_EQ(toolbar->objectName(), QStringLiteral("MainToolbar"));
    EXPECT_FALSE(toolbar->isMovable());
    // The segments are addressed by button id, so the ids 0 to 4 have to stay equal to the tab
    // indexes.
    auto* group = toolbar->findChild<QButtonGroup*>(QStringLiteral("segmentedGroup"));
    ASSERT_TRUE(group);
    ASSERT_EQ(group->buttons().size(), 5);
    // Nothing has been clicked yet: the first segment has to agree with the tab selected at the
    // start.
    EXPECT_TRUE(group->button(0)->isChecked());
    EXPECT_EQ(group->button(3)->text(), platform::Localized::string(QStringLiteral("Quotes")));

    group->button(3)->click();
    EXPECT_EQ(tabBar->selectedIndex(), 3);
    group->button(4)->click();
    EXPECT_EQ(tabBar->selectedIndex(), 4);
    EXPECT_EQ(tabBar->selectedViewController(), log->settings[0]->flowViewController());

    MainToolbarDelegate& delegate = *scene->toolbarDelegate();
    EXPECT_EQ(delegate.defaultItemIdentifiers(),
              (QStringList{MainToolbarDelegate::flexibleSpaceIdentifier,
                           QStringLiteral("tolbaritem.identifier.segmentedControl"),
                           MainToolbarDelegate::flexibleSpaceIdentifier}));
    EXPECT_EQ(delegate.allowedItemIdentifiers().size(), 6);
    // For these identifiers the delegate answers null, so whoever asks it for an item has to check
    // the result before using it.
    for (const QString& identifier :
         {QStringLiteral("tolbaritem.identifier.add"), QStringLiteral("tolbaritem.identifier.sort"),
          QStringLiteral("tolbaritem.identifier.filter")})
        EXPECT_EQ(delegate.itemForIdentifier(identifier, nullptr), nullptr);
    saveScreenshot(scene->window(), QStringLiteral("shell-tabbar-settings"));

    // Without the tab bar controller a segment does nothing.
    delegate.setMainTabBarController({});
    // Calls the handler directly for segment 1. The click above left tab 4 selected, so an index
    // that is still 4 shows that the call did not reach the former controller, which is still
    // alive and could have switched.
    delegate.groupSelectionChanged(1);
    EXPECT_EQ(tabBar->selectedIndex(), 4);
}

// Compares the whole list, so an added, missing or reordered menu fails as well. The expected
// titles are looked up by key and not written out, so a changed translation does not break the
// test.
TEST_F(SceneTest, TheMenusHaveNoHelpMenu) {
    scene = makeScene(standInProviders(log));
    scene->connectScene({Arrangement::sidebar, {}});
    QStringList titles;
    for (QAction* action : scene->window()->menuBar()->actions())
        titles.append(action->text());
    EXPECT_EQ(titles, (QStringList{platform::Localized::string(QStringLiteral("MenuFile")),
                                   platform::Localized::string(QStringLiteral("MenuEdit")),
                                   platform::Localized::string(QStringLiteral("MenuWindow"))}));
    EXPECT_FALSE(titles.contains(QStringLiteral("Help")));
}

// Connects two scenes over the same defaults to imitate two starts. The first finds no start time
// and stores the current one; the second finds a value and must leave it alone.
TEST_F(SceneTest, TheReviewIsAskedFirstAndTheFirstStartIsRecordedOnce) {
    scene = makeScene(standInProviders(log));
    EXPECT_FALSE(Preferences(*library.defaults).firstAppStart());
    const QDateTime now(QDate(2024, 5, 10), QTime(12, 0), QTimeZone::utc());
    // Holds the clock at this time until the end of the test, which allows the stored time to be
    // compared exactly.
    auto clock = platform::Clock::Scope::fixed(now);
    scene->connectScene({Arrangement::sidebar, {}});
    // The first entry is the service the factory was asked to build first. value(0) gives a
    // default string for an empty list, so a scene that built nothing fails here instead of
    // reading out of range.
    EXPECT_EQ(library.factory->buildOrder().value(0), QStringLiteral("reviewService"));
    const auto first = Preferences(*library.defaults).firstAppStart();
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, now);

    // Thirty days earlier is 10 April 2024. If the second start recorded its time again, it would
    // store 10 May, and the last check would tell the two apart.
    const QDateTime earlier = now.addDays(-30);
    Preferences(*library.defaults).setFirstAppStart(earlier);
    // The new scene is made before the assignment destroys the old one, so both exist for a moment
    // over the same library.
    scene = makeScene(standInProviders(log));
    scene->connectScene({Arrangement::sidebar, {}});
    // Compared as whole seconds, so neither the time zone nor fractions of a second in the stored
    // value matter.
    EXPECT_EQ(Preferences(*library.defaults).firstAppStart()->toSecsSinceEpoch(), earlier.toSecsSinceEpoch());
}

// Several links may arrive at the start, but just the first is opened: of ABC and DEF the log
// shows ABC. That happens within connectScene(), after the window has been shown.
TEST_F(SceneTest, TheFirstLinkOpensItsBookOverTheLibraryOnceTheWindowIsShown) {
    ScreenProviders providers = standInProviders(log);
    bool shownWhenOpened = false;
    providers.openBook = [&, record = providers.openBook](const std::shared_ptr<Coordinator>& library,
                                                          const ScreenProviders::Factory& factory,
                                                          const QString& id) {
        // scene is already set when the link is opened, because that happens in connectScene() and
        // not while the scene is being made. With the null checks, a link opened too early gives a
        // failed expectation and no crash.
        shownWhenOpened = scene && scene->window() && scene->window()->isVisible();
        record(library, factory, id);
    };
    scene = makeScene(providers);
    scene->connectScene(
        {Arrangement::sidebar,
         {QStringLiteral("shelvara://book?id=ABC"), QStringLiteral("shelvara://book?id=DEF")}});
    EXPECT_EQ(log->openedBooks, QStringList{QStringLiteral("ABC")});
    EXPECT_TRUE(shownWhenOpened);
    EXPECT_EQ(log->openedOver.at(0), log->topLevel.at(0)); // the library flow

    // A link handed over later, and links that are not book links.
    scene->openFirstURL({QStringLiteral("shelvara://book?id=9780306406157")});
    // Upper and lower case count in the link: BOOK is not taken for book, so the id 1 never
    // reaches the log.
    scene->openFirstURL({QStringLiteral("shelvara://BOOK?id=1")});
    scene->openFirstURL({QStringLiteral("https://example.org/?id=1")});
    scene->openFirstURL({});
    // Hands a QUrl straight to the root, without the scene's choice of the first link. A book link
    // without an id opens nothing, while the next one, with GHI, does.
    scene->rootViewController()->open(QUrl(QStringLiteral("shelvara://book?x=1")));
    scene->rootViewController()->open(QUrl(QStringLiteral("shelvara://book?id=GHI")));
    EXPECT_EQ(log->openedBooks,
              (QStringList{QStringLiteral("ABC"), QStringLiteral("9780306406157"), QStringLiteral("GHI")}));
    // The tab does not change.
    EXPECT_EQ(scene->rootViewController()->mainTabBarController()->selectedIndex(), 0);
}

// The report comes from a worker thread, but widgets may be touched on the main thread only. The
// notice therefore has to pass through the main queue, and the test waits for it instead of
// looking at once.
TEST_F(SceneTest, AFailureReportedOnAnyThreadShowsTheNoticeInTheWindow) {
    scene = makeScene(standInProviders(log));
    scene->connectScene({Arrangement::sidebar, {}});
    NoticeBanner* banner = scene->noticeBanner();
    ASSERT_TRUE(banner);
    banner->setDisplayTime(testsupport::patience); // shown until the test has looked
    EXPECT_FALSE(banner->isVisible());
    auto feedback = library.factory->feedbackService();
    std::thread worker([feedback] {
        feedback->feedback(
            platform::fail(platform::Error::generic(QStringLiteral("The tag no longer exists."))));
    });
    // Once the worker has been joined the report is certain to have been made, so the wait below
    // covers nothing but its way to the main thread.
    worker.join();
    ASSERT_TRUE(testsupport::waitUntil([&] { return banner->isVisible(); }));
    EXPECT_EQ(banner->text(), platform::Localized::string(QStringLiteral("FeedbackFailureNotice")));
    EXPECT_EQ(banner->detail(), QStringLiteral("The tag no longer exists."));
    // With plain text, a reason that happens to contain markup is shown with its brackets and not
    // interpreted.
    EXPECT_EQ(banner->findChild<QLabel*>()->textFormat(), Qt::PlainText);
    // The banner's geometry is given in its parent's coordinates and the window's rect starts at
    // 0,0, so this asks that no part of the banner is cut off.
    EXPECT_TRUE(scene->window()->rect().contains(banner->geometry()));
    saveScreenshot(scene->window(), QStringLiteral("shell-notice"));
    // A success shows nothing new.
    feedback->feedback(true);
    testsupport::drainMainQueue();
    // The count covers the notices shown so far, not the visible ones: the failure made it 1, and
    // a notice for the success would have made it 2.
    EXPECT_EQ(banner->noticeCount(), 1);
    banner->dismiss();
    EXPECT_FALSE(banner->isVisible());
}

// A notice shows over the window in front for its whole time: the sheet the user works in (an alert over
// that sheet leaves it there), a sheet that opens meanwhile and, when a sheet closes, the window in front
// then. It never goes with a sheet that closes.
TEST_F(SceneTest, ANoticeShowsOverTheWindowInFrontForItsWholeTime) {
    scene = makeScene(standInProviders(log));
    scene->connectScene({Arrangement::sidebar, {}});
    NoticeBanner* banner = scene->noticeBanner();
    // The notice's time is not what is looked at here: it lasts until the test has gone through its steps.
    banner->setDisplayTime(testsupport::patience);
    auto feedback = library.factory->feedbackService();
    // Reports a failure and drains the queue, so the notice has been placed by the time this
    // returns.
    const auto fail = [&](const QString& reason) {
        feedback->feedback(platform::fail(platform::Error::generic(reason)));
        testsupport::drainMainQueue();
    };
    // Makes a bare screen with a title and a size, to be presented as a sheet. The callers present
    // it without animation and drain the queue before they ask for its window.
    const auto sheet = [](const QString& title, QSize size) {
        auto controller = platform::ViewController::make<platform::ViewController>();
        controller->setTitle(title);
        controller->setPreferredContentSize(size);
        return controller;
    };
    auto root = scene->window()->rootViewController();
    auto form = sheet(u"Form"_qs, QSize(640, 560));
    root->present(form, false);
    testsupport::drainMainQueue();
    ASSERT_TRUE(form->sheetWindow());

    fail(u"The name is taken."_qs);
    EXPECT_TRUE(showsOnTopOf(banner, form->sheetWindow()));
    EXPECT_EQ(banner->detail(), u"The name is taken."_qs);

    // An alert over the sheet is small and speaks for itself: the notice stays over the sheet, below it.
    auto alert = platform::ViewController::make<platform::AlertController>(
        u"Attention"_qs, u"The book could not be saved."_qs, platform::AlertStyle::alert);
    alert->addAction(platform::AlertAction::make(u"Ok"_qs, platform::AlertAction::Style::defaultStyle));
    form->present(alert, false);
    testsupport::drainMainQueue();
    fail(u"The store refused the book."_qs);
    EXPECT_TRUE(showsOnTopOf(banner, form->sheetWindow()));
    EXPECT_EQ(banner->detail(), u"The store refused the book."_qs);
    // Answers the alert with its one action. The notice is expected where it was, over the form,
    // and not back in the main window.
    alert->chooseAction(0);
    testsupport::drainMainQueue();
    EXPECT_TRUE(showsOnTopOf(banner, form->sheetWindow()));

    // A sheet that opens while the notice shows takes it over; when it closes, the notice goes back to the
    // sheet in front, and to the main window when that one closes too.
    auto picker = sheet(u"Picker"_qs, QSize(420, 360));
    // Presented by the form and not by the root, which gives a stack of three: main window, form,
    // picker.
    form->present(picker, false);
    testsupport::drainMainQueue();
    EXPECT_TRUE(showsOnTopOf(banner, picker->sheetWindow()));
    // A QPointer becomes null when its widget is deleted, so the test can tell that the picker's
    // window is really gone and not merely hidden.
    QPointer<QWidget> pickerWindow = picker->sheetWindow();
    picker->dismissFromPresenter(false);
    testsupport::drainMainQueue();
    // Deferred deletion normally waits for the event loop; this carries it out now. Qt deletes
    // children with their parent, so a banner left in the closed sheet would go with it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(pickerWindow);
    EXPECT_TRUE(showsOnTopOf(banner, form->sheetWindow()));
    form->dismissFromPresenter(false);
    testsupport::drainMainQueue();
    EXPECT_TRUE(showsOnTopOf(banner, scene->window()));
    // All the while one notice, on the time of the last one.
    EXPECT_EQ(banner->noticeCount(), 2);
    EXPECT_EQ(scene->window()->findChildren<NoticeBanner*>().size(), 1);
    // The moves must leave the running time alone, so the timer is still active after the last
    // sheet has closed.
    EXPECT_TRUE(banner->findChild<QTimer*>()->isActive());

    // A notice closed over a sheet rests in the main window again: the sheet's going leaves it be.
    auto details = sheet(u"Details"_qs, QSize(600, 500));
    root->present(details, false);
    testsupport::drainMainQueue();
    fail(u"The tag no longer exists."_qs);
    ASSERT_TRUE(showsOnTopOf(banner, details->sheetWindow()));
    // Closing by hand has to stop the timer as well as hide the banner, or the old time would run
    // on after its notice was gone.
    banner->findChild<QToolButton*>()->click();
    EXPECT_FALSE(banner->isVisible());
    EXPECT_FALSE(banner->findChild<QTimer*>()->isActive());
    // Watches the banner, which the plain pointer cannot do: had it been deleted with the sheet,
    // the check below ends the test before the banner is used again.
    QPointer<NoticeBanner> kept = banner;
    details->dismissFromPresenter(false);
    testsupport::drainMainQueue();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(kept);
    EXPECT_EQ(banner->parentWidget(), scene->window());
    // And shows over the main window next time.
    fail(u"The series no longer exists."_qs);
    EXPECT_TRUE(showsOnTopOf(banner, scene->window()));
}

TEST_F(SceneTest, TheMainWindowShowsEachTopLevelScreenAndTheListsOfTheSidebar) {
    // What the program shows today: the placeholder flows, over a library with tags and series.
    library.addTag(Tag(QStringLiteral("t1"), QStringLiteral("Favourites"), QColor(0xE0, 0x52, 0x4C), 0));
    library.addTag(Tag(QStringLiteral("t2"), QStringLiteral("<b>not bold</b> & plain"), std::nullopt, 0));
    library.addSeries(Series(QStringLiteral("s1"), QStringLiteral("The Expanse")));
    scene = makeScene(ScreenProviders());
    scene->connectScene({Arrangement::sidebar, {}});
    scene->window()->resize(1100, 700);
    auto sidebar = scene->sidebar();
    ASSERT_TRUE(sidebar);
    // The lists may fill after connectScene() has returned, so the test waits for the series to
    // appear before it reads any row.
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return sidebar->indexPath(SidebarSection::series, QStringLiteral("s1")).has_value(); }));
    // Finds the row by its id and compares the title with the name as entered: neither the tags
    // nor the ampersand may be escaped or interpreted on the way.
    EXPECT_EQ(sidebar->dataSource()
                  ->itemIdentifier(*sidebar->indexPath(SidebarSection::tags, QStringLiteral("t2")))
                  ->title,
              QStringLiteral("<b>not bold</b> & plain"));

    const auto& ids = SidebarContent::mainIds();
    const std::pair<QString, const char*> screens[] = {{ids.library, "library"},
                                                       {ids.wishlist, "wishlist"},
                                                       {ids.statistics, "statistics"},
                                                       {ids.quotes, "quotes"}};
    auto tabBar = scene->rootViewController()->mainTabBarController();
    for (const auto& [id, name] : screens) {
        // Selects the row by its id and then asks the tab bar controller, whose bar is hidden,
        // which screen has come up.
        sidebar->didSelectItem(*sidebar->indexPath(SidebarSection::main, id));
        EXPECT_TRUE(tabBar->selectedViewController()->view()->isVisible()) << name;
        saveScreenshot(scene->window(), QStringLiteral("shell-sidebar-") + QLatin1String(name));
    }
    sidebar->didSelectItem(*sidebar->indexPath(SidebarSection::tags, QStringLiteral("t2")));
    saveScreenshot(scene->window(), QStringLiteral("shell-sidebar-tag"));
    // With the sidebar, settings opens as a sheet and not as a tab. The sidebar's coordinator
    // holds the settings coordinator while the sheet is up.
    sidebar->showSettings();
    testsupport::drainMainQueue();
    auto settings = sidebar->sidebarCoordinator()->settingsCoordinator();
    ASSERT_TRUE(settings);
    saveScreenshot(settings->flowViewController()->sheetWindow(), QStringLiteral("shell-settings-sheet"));

    // Its close button ends the flow.
    auto flow = std::dynamic_pointer_cast<platform::NavigationController>(settings->flowViewController());
    ASSERT_TRUE(flow);
    ASSERT_EQ(flow->topViewController()->navigationItem().rightBarButtonItems().size(), 1u);
    flow->topViewController()->navigationItem().rightBarButtonItems().front()->trigger();
    testsupport::drainMainQueue();
    EXPECT_FALSE(flow->isPresented());
    // Looks beyond the closed sheet: the parent must also have let go of the finished flow.
    EXPECT_TRUE(sidebar->sidebarCoordinator()->childCoordinators().empty());
}
