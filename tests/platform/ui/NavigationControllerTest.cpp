/*
 * Checks a navigation controller's stack, the bar that follows its top screen, and the reports and
 * callbacks that a change of stack causes. Changes are made by push, pop or a whole new list, and
 * a recording delegate keeps each reported transition with the screens shown, left and popped.
 * Screens write their appearance callbacks to a shared log, which stays empty until the controller
 * is in a visible window. The last test checks that controllers are released once their holders
 * are gone.
 */
#include "platform/ui/NavigationController.h"
#include "RecordingController.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/Window.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace platform;

namespace {

// Keeps the transitions in the order reported, so a test can look at one by index or at the latest
// with back(). The shared pointers copied in keep popped screens alive for the checks.
struct RecordingDelegate : NavigationControllerDelegate {
    std::vector<NavigationTransition> shown;
    void navigationControllerDidShow(NavigationController&, const NavigationTransition& transition) override {
        shown.push_back(transition);
    }
};

// Without a log, the screen is made with a null log pointer; tests that check callbacks pass their
// own list.
std::shared_ptr<RecordingController> screen(const QString& name, QStringList* log = nullptr) {
    return ViewController::make<RecordingController>(name, log);
}

} // namespace

TEST(NavigationController, PushAndPopKeepTheStackAndNameTheScreensThatLeft) {
    auto navigation = ViewController::make<NavigationController>();
    auto delegate = std::make_shared<RecordingDelegate>();
    navigation->setDelegate(delegate);
    auto a = screen("A"), b = screen("B"), c = screen("C");

    navigation->pushViewController(a, false);
    navigation->pushViewController(b, true);
    navigation->pushViewController(c, true);
    navigation->pushViewController(b, true); // already on the stack: ignored
    ASSERT_EQ(navigation->viewControllers().size(), 3u);
    EXPECT_EQ(navigation->topViewController(), c);
    EXPECT_EQ(c->navigationController(), navigation);
    // The ignored push must not be reported either: four pushes leave three transitions, and the
    // last one is still B to C.
    ASSERT_EQ(delegate->shown.size(), 3u);
    EXPECT_EQ(delegate->shown[2].shown, c);
    EXPECT_EQ(delegate->shown[2].from, b);
    EXPECT_TRUE(delegate->shown[2].popped.empty());

    EXPECT_EQ(navigation->popViewController(true), c);
    EXPECT_EQ(delegate->shown.back().from, c);
    ASSERT_EQ(delegate->shown.back().popped.size(), 1u);
    EXPECT_EQ(delegate->shown.back().popped[0], c);
    // Leaving the stack also clears the way back to the controller, which lets C be pushed again
    // below.
    EXPECT_EQ(c->navigationController(), nullptr);

    navigation->pushViewController(c, false);
    // The stack is A, B, C again, so going to the root removes two screens, and the delegate gets
    // them in the same order as the caller.
    const auto popped = navigation->popToRootViewController(false);
    ASSERT_EQ(popped.size(), 2u);
    EXPECT_EQ(popped[0], c); // top first
    EXPECT_EQ(popped[1], b);
    EXPECT_EQ(delegate->shown.back().popped, popped);
    EXPECT_EQ(navigation->popViewController(false), nullptr); // the root stays
    EXPECT_EQ(navigation->viewControllers().size(), 1u);
}

TEST(NavigationController, BackButtonPopsAndTheBarShowsTheTopScreen) {
    auto navigation = ViewController::make<NavigationController>();
    auto delegate = std::make_shared<RecordingDelegate>();
    navigation->setDelegate(delegate);
    auto root = screen("Library");
    auto detail = screen("Details");
    navigation->pushViewController(root, false);
    navigation->pushViewController(detail, true);

    NavigationBar* bar = navigation->navigationBar();
    ASSERT_NE(bar->backButton(), nullptr);
    EXPECT_TRUE(bar->backButton()->text().contains(QStringLiteral("Library")));
    ASSERT_NE(bar->titleLabel(), nullptr);
    EXPECT_EQ(bar->titleLabel()->text(), QStringLiteral("Details"));
    // Plain text keeps a title that contains markup characters from being rendered as rich text.
    EXPECT_EQ(bar->titleLabel()->textFormat(), Qt::PlainText);

    bar->backButton()->click();
    EXPECT_EQ(navigation->topViewController(), root);
    ASSERT_FALSE(delegate->shown.empty());
    EXPECT_EQ(delegate->shown.back().popped.front(), detail);
    // Only the root is left, so there is nothing to go back to and the button is gone, not just
    // disabled.
    EXPECT_EQ(bar->backButton(), nullptr);
}

TEST(NavigationController, BarShowsRightItemsOutermostFirstAndFollowsChanges) {
    auto navigation = ViewController::make<NavigationController>();
    auto root = screen("Root");
    navigation->pushViewController(root, false);
    int added = 0;
    auto add = BarButtonItem::withTitle(QStringLiteral("Add"), BarButtonItem::Style::plain, [&] { ++added; });
    auto sort = BarButtonItem::withTitle(QStringLiteral("Sort"), BarButtonItem::Style::done, {});
    root->navigationItem().setRightBarButtonItems({add, sort});
    NavigationBar* bar = navigation->navigationBar();
    QToolButton* addButton = bar->buttonFor(add.get());
    QToolButton* sortButton = bar->buttonFor(sort.get());
    ASSERT_NE(addButton, nullptr);
    ASSERT_NE(sortButton, nullptr);
    bar->resize(600, 44);
    bar->show();
    // Button positions are set when the layout runs. Activating it here gives both buttons their
    // places before their x values are compared.
    bar->layout()->activate();
    EXPECT_GT(addButton->geometry().x(), sortButton->geometry().x()); // the first item sits at the edge
    addButton->click();
    EXPECT_EQ(added, 1);

    sort->setTitle(QStringLiteral("Order"));
    // The button is looked up afresh, so the check holds whether the bar updates the old widget or
    // makes a new one.
    ASSERT_NE(bar->buttonFor(sort.get()), nullptr);
    EXPECT_EQ(bar->buttonFor(sort.get())->text(), QStringLiteral("Order"));
    root->navigationItem().setRightBarButtonItems({});
    // Buttons are looked up by the item's address. The local shared pointer keeps the item alive,
    // so the address is still valid after the bar has dropped it.
    EXPECT_EQ(bar->buttonFor(add.get()), nullptr);
}

// A search field in the title keeps the keyboard while the bar is rebuilt around it (its items change).
TEST(NavigationController, ATitleViewWithTheFocusKeepsItAsTheBarChanges) {
    auto navigation = ViewController::make<NavigationController>();
    auto root = screen("Root");
    navigation->pushViewController(root, false);
    Window window;
    window.setRootViewController(navigation);
    window.show();
    // A widget has the focus only in the active window, so without this the check of hasFocus
    // below would fail before the bar is even changed.
    QApplication::setActiveWindow(&window);
    // Made without a parent; the bar takes it in as a child, which the last check of the test
    // confirms.
    auto* field = new QLineEdit;
    root->navigationItem().setTitleView(field);
    field->setFocus();
    ASSERT_TRUE(field->hasFocus());
    // Adding an item changes the bar around the field. Taking a focused widget out of its parent
    // would normally cost it the focus, so the bar has to keep or restore it.
    root->navigationItem().setRightBarButtonItems(
        {BarButtonItem::withTitle(QStringLiteral("Add"), BarButtonItem::Style::plain, {})});
    EXPECT_TRUE(field->hasFocus());
    EXPECT_EQ(field->parentWidget(), navigation->navigationBar());
}

TEST(NavigationController, AppearanceCallbacksFollowTheTopScreenWhileShown) {
    QStringList log;
    auto navigation = ViewController::make<NavigationController>();
    auto a = screen("A", &log), b = screen("B", &log);
    navigation->pushViewController(a, false);
    EXPECT_TRUE(log.isEmpty()); // not on screen yet

    Window window;
    window.setRootViewController(navigation);
    // The push happened before there was a window, so showing the window is what brings A its
    // first pair of callbacks.
    window.show();
    EXPECT_EQ(log, QStringList({"A:willAppear", "A:didAppear"}));
    EXPECT_TRUE(a->isViewVisible());

    log.clear();
    navigation->pushViewController(b, true);
    // The two screens' callbacks interleave: both hear that the change is coming before either
    // hears that it is done, and the leaving screen comes first in each pair.
    EXPECT_EQ(log, QStringList({"A:willDisappear", "B:willAppear", "A:didDisappear", "B:didAppear"}));
    EXPECT_FALSE(a->isViewVisible());
    EXPECT_TRUE(b->isViewVisible());

    log.clear();
    navigation->popViewController(true);
    EXPECT_EQ(log, QStringList({"B:willDisappear", "A:willAppear", "B:didDisappear", "A:didAppear"}));
    // Appearing and then being popped must not load B's view a second time.
    EXPECT_EQ(b->loads, 1);
    window.hide();
}

TEST(NavigationController, SetViewControllersDropsDuplicatesAndReportsTheRemovedScreens) {
    auto navigation = ViewController::make<NavigationController>();
    auto delegate = std::make_shared<RecordingDelegate>();
    navigation->setDelegate(delegate);
    auto a = screen("A"), b = screen("B"), c = screen("C");
    navigation->setViewControllers({a, b, c}, false);
    // The second A is dropped, so the stack becomes A, C. Only B was in the old list and is
    // missing from the new one, so it alone is reported as popped.
    navigation->setViewControllers({a, a, c}, false);
    ASSERT_EQ(navigation->viewControllers().size(), 2u);
    EXPECT_EQ(delegate->shown.back().popped, std::vector<std::shared_ptr<ViewController>>{b});
}

TEST(NavigationController, ControllersAreReleasedWhenTheLastHolderLetsGo) {
    // The weak pointer watches A without keeping it alive. The inner scope ends the test's own
    // hold on both controllers, so what remains is what they hold of each other.
    std::weak_ptr<ViewController> weak;
    {
        auto navigation = ViewController::make<NavigationController>();
        auto a = screen("A");
        weak = a;
        navigation->pushViewController(a, false);
        // Loading and showing the view makes the check cover a controller with live widgets, not
        // just an empty shell.
        navigation->view()->show();
    }
    // Controllers go from the event loop, with what they hold.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Still being alive here would mean that something kept a strong reference, such as a cycle
    // between the stack and its screen.
    EXPECT_TRUE(weak.expired());
}
