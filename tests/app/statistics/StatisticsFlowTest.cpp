// The Statistics tab as the program wires it, over a real store: the main window's sidebar opens the
// statistics screen, which shows the library's figures, and a card opens its book list as a sheet in the
// statistics coordinator's care until the user closes it.

#include "StatisticsFixture.h"
#include "app/lists/ListCoordinator.h"
#include "app/lists/ListScreenProviders.h"
#include "app/shell/books/SearchableBookListCollectionViewController.h"
#include "app/shell/flow/ScreenProviders.h"
#include "app/shell/startup/SceneDelegate.h"
#include "app/shell/window/MainSidebarViewController.h"
#include "app/shell/window/MainTabBarController.h"
#include "app/shell/window/SidebarContent.h"
#include "app/statistics/InfoCardView.h"
#include "app/statistics/StatisticsCoordinator.h"
#include "app/statistics/StatisticsScreenProviders.h"
#include "app/statistics/StatisticsViewController.h"
#include "platform/core/Clock.h"
#include "platform/core/Localized.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QMouseEvent>
#include <gtest/gtest.h>

using namespace statisticstest;
using platform::ViewController;

namespace {

// Delivers a left click to the middle of the widget synchronously and directly, without looking
// for the widget under that point. The event lives on the stack, which sendEvent allows because it
// does not take ownership.
void click(QWidget* widget) {
    const QPointF inside = QRectF(widget->rect()).center();
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        // The second button argument is the state after the event: the left button is down after
        // the press, and none is down after the release.
        QMouseEvent event(type, inside, widget->mapToGlobal(inside), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(widget, &event);
    }
}

} // namespace

TEST(StatisticsFlow, TheProgramsStatisticsTabIsTheStatisticsCoordinator) {
    StatisticsLibrary library;
    ScreenProviders providers;
    installStatisticsProviders(providers);
    // The slot must have been filled by the install call above; calling an empty one would throw
    // instead of failing the test cleanly.
    ASSERT_TRUE(providers.statistics);
    auto coordinator = providers.statistics(ViewController::make<platform::NavigationController>(),
                                            library.factory, AppLinks::standard());
    // The provider hands out a general coordinator. The cast proves that the statistics one is
    // behind it and gives access to its links and root screen.
    auto statistics = std::dynamic_pointer_cast<StatisticsCoordinator>(coordinator);
    ASSERT_TRUE(statistics);
    EXPECT_EQ(statistics->links().supportEmail, AppLinks::standard().supportEmail);
    statistics->start();
    EXPECT_EQ(statistics->navigationController()->tabBarItem().title,
              platform::Localized::string(u"Statistics"_qs));
    ASSERT_TRUE(statistics->rootScreen());
    EXPECT_EQ(statistics->navigationController()->topViewController(), statistics->rootScreen());
    EXPECT_TRUE(statistics->rootScreen()->presenter);
    // A second start must not push a second root screen, so the stack still holds one controller.
    statistics->start(); // once only
    EXPECT_EQ(statistics->navigationController()->viewControllers().size(), 1u);
}

TEST(StatisticsFlow, TheMainWindowShowsTheFiguresAndACardOpensItsBooks) {
    // The screen is built by the program's providers, which take no calendar from the test, so the
    // time is pinned through the clock. The scope object has to live until the test ends.
    platform::Clock::Scope clock = platform::Clock::Scope::fixed(now(), zone());
    StatisticsLibrary library;
    // Four read library books and three unread wishlist books give the cards library 4, wishlist
    // 3, read 4 and to read 3.
    library.writeMany(u"L"_qs, 4, BookState::library, ReadStatus::read, finishedOn(2025, 10));
    library.writeMany(u"W"_qs, 3, BookState::wishlist, ReadStatus::toRead);
    ScreenProviders providers;
    installListProviders(providers);
    installStatisticsProviders(providers);
    auto factory = library.factory;
    // The scene gets the very factory whose store was just filled. The library is declared before
    // the scene, so the factory and the defaults outlive it.
    SceneDelegate scene(
        providers, AppLinks::standard(), [factory] { return factory; }, library.defaults.get());
    scene.connectScene({SceneDelegate::Arrangement::sidebar, {}});
    scene.window()->resize(1200, 800);

    auto sidebar = scene.sidebar();
    ASSERT_TRUE(sidebar);
    sidebar->didSelectItem(*sidebar->indexPath(SidebarSection::main, SidebarContent::mainIds().statistics));
    auto tab = std::dynamic_pointer_cast<platform::NavigationController>(
        scene.rootViewController()->mainTabBarController()->selectedViewController());
    ASSERT_TRUE(tab);
    auto screen = std::dynamic_pointer_cast<StatisticsViewController>(tab->topViewController());
    ASSERT_TRUE(screen);
    // The figures come from the store asynchronously, so the cards have to be waited for.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        return screen->libraryInfoCardView()->message() == 4 &&
               screen->wishlistInfoCardView()->message() == 3;
    }));
    // No further wait is needed: the presenter hands all five counts to the screen in one call, so
    // these two arrive with the library and wishlist figures.
    EXPECT_EQ(screen->readInfoCardView()->message(), 4);
    EXPECT_EQ(screen->toReadInfoCardView()->message(), 3);
    EXPECT_TRUE(screen->view()->isVisible());

    // The wishlist card opens the wishlist as a sheet over the tab.
    click(screen->wishlistInfoCardView());
    testsupport::drainMainQueue();
    auto sheet = std::dynamic_pointer_cast<platform::NavigationController>(tab->presentedViewController());
    ASSERT_TRUE(sheet);
    auto list =
        std::dynamic_pointer_cast<SearchableBookListCollectionViewController>(sheet->topViewController());
    ASSERT_TRUE(list);
    // The sheet is there before its books are, as the list loads on its own; the three are W0 to
    // W2.
    ASSERT_TRUE(testsupport::waitUntil([&] { return list->shownBooks().size() == 3; }));
    for (const Book& book : list->shownBooks())
        EXPECT_EQ(book.state, BookState::wishlist);
    EXPECT_TRUE(testsupport::saveScreenshot(sheet->sheetWindow(), u"statistics-wishlist-sheet"_qs));

    // Closing the sheet ends the list flow; the statistics stay.
    EXPECT_TRUE(sheet->requestUserDismissal());
    testsupport::drainMainQueue();
    EXPECT_FALSE(sheet->isPresented());
    EXPECT_EQ(tab->presentedViewController(), nullptr);
    // The test still holds the list controller, so a null presenter shows that the flow was torn
    // down, not merely that the object is gone.
    EXPECT_EQ(list->presenter, nullptr); // torn down
    EXPECT_EQ(tab->topViewController(), screen);

    // Another card, another list.
    click(screen->readInfoCardView());
    testsupport::drainMainQueue();
    auto second = std::dynamic_pointer_cast<platform::NavigationController>(tab->presentedViewController());
    ASSERT_TRUE(second);
    auto readList =
        std::dynamic_pointer_cast<SearchableBookListCollectionViewController>(second->topViewController());
    ASSERT_TRUE(readList);
    // The read list holds L0 to L3; the wishlist books are unread and stay out of it.
    ASSERT_TRUE(testsupport::waitUntil([&] { return readList->shownBooks().size() == 4; }));
    // This sheet is closed as well, so that none is open when the scene and the library are
    // destroyed.
    EXPECT_TRUE(second->requestUserDismissal());
    testsupport::drainMainQueue();
}
