/*
 * Checks the small parts that screens share: key commands, the left title of a navigation bar,
 * alerts and the loading notice, insets for the keyboard, screens made by class name, and the
 * column rules of the layouts. The tests stand alone and share no state. Most of them compare
 * returned values without showing anything; the one for alerts puts its screen into a real window,
 * because being visible is part of what it checks.
 */
#include "app/shell/controls/CollectionViewLayoutManager.h"
#include "app/shell/controls/SelectableListViewController.h"
#include "app/shell/flow/AdjustableKeyboardProtocol.h"
#include "app/shell/flow/KeyAction.h"
#include "app/shell/flow/MainViewProtocol.h"
#include "app/shell/flow/NavigationHelpers.h"
#include "app/shell/flow/Storyboarded.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "support/TestEnvironment.h"

#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>
#include <limits>

using namespace shelvara;
using platform::ViewController;

namespace {

// The least a screen needs to use MainViewProtocol: ViewController brings the view and the
// presenting, and the protocol adds the alert and loading calls on top. There is nothing to
// release, so tearDown() is empty.
class AlertingScreen : public ViewController, public MainViewProtocol {
public:
    void tearDown() override {}
};

} // namespace

// Goes through a table of actions. insertNew and addNew share Ctrl+N and differ in their titles,
// so a screen that offered both would have two commands on the same keys.
TEST(KeyAction, EveryActionHasItsKeyModifiersAndTitle) {
    using platform::KeyCommand;
    struct Case {
        KeyAction action;
        QKeySequence sequence;
        const char* title;
    };
    const std::vector<Case> cases = {
        {KeyAction::searchOnline, QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_N), "SearchOnline"},
        {KeyAction::search, QKeySequence(Qt::CTRL | Qt::Key_F), "Search"},
        {KeyAction::insertNew, QKeySequence(Qt::CTRL | Qt::Key_N), "Insert"},
        {KeyAction::addNew, QKeySequence(Qt::CTRL | Qt::Key_N), "Add"},
        {KeyAction::sort, QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_S), "SortTitle"},
        {KeyAction::filter, QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_F), "Filter"},
        {KeyAction::select, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S), "Select"},
        {KeyAction::settings, QKeySequence(Qt::CTRL | Qt::Key_Comma), "Settings"},
        {KeyAction::dismiss, QKeySequence(Qt::CTRL | Qt::Key_W), "Dismiss"},
        {KeyAction::save, QKeySequence(Qt::CTRL | Qt::Key_S), "Save"},
        {KeyAction::deleteItem, QKeySequence(Qt::CTRL | Qt::Key_Backspace), "Delete"},
        {KeyAction::edit, QKeySequence(Qt::CTRL | Qt::Key_E), "Edit"},
    };
    for (const auto& test : cases) {
        // Adds the title to failure messages, since all cases run through the same lines.
        SCOPED_TRACE(test.title);
        int ran = 0;
        // The handler counts its calls. keyCommand() has to keep it for later and not run it: the
        // count goes from 0 to 1 when action() is called.
        const auto command = keyCommand(test.action, [&] { ++ran; });
        EXPECT_EQ(command.keySequence(), test.sequence);
        // Compares the key of the title and not the text shown. For the command itself it is
        // enough that its two titles agree.
        EXPECT_EQ(keyActionInfo(test.action).titleKey, QString::fromLatin1(test.title));
        EXPECT_EQ(command.title, command.discoverabilityTitle);
        command.action();
        EXPECT_EQ(ran, 1);
    }
}

// The title consists of three items placed after those already there. With one item to begin with,
// the bar has four: Close at 0, a space 16 wide at 1, the label at 2 and one more at 3.
TEST(NavigationHelpers, LeftTitleAddsThreeItemsAndRemovesThemAgain) {
    platform::NavigationItem item;
    auto existing = platform::BarButtonItem::withTitle(QStringLiteral("Close"),
                                                       platform::BarButtonItem::Style::plain, {});
    item.setLeftBarButtonItems({existing});
    setLeftTitle(item, QStringLiteral("<i>Tags</i>"));
    ASSERT_EQ(item.leftBarButtonItems().size(), 4u);
    EXPECT_EQ(item.leftBarButtonItems()[0], existing);
    EXPECT_EQ(item.leftBarButtonItems()[1]->width(), 16);
    auto* label = qobject_cast<QLabel*>(item.leftBarButtonItems()[2]->customView());
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), QStringLiteral("<i>Tags</i>"));
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    // Left items would otherwise take the place of the back button; with this flag they stand
    // beside it.
    EXPECT_TRUE(item.leftItemsSupplementBackButton());
    // No title means removal. The call has to tell its own three items from the others, since the
    // very same Close item must remain.
    setLeftTitle(item, std::nullopt);
    ASSERT_EQ(item.leftBarButtonItems().size(), 1u);
    EXPECT_EQ(item.leftBarButtonItems()[0], existing);
}

TEST(NavigationHelpers, PlainBarStyle) {
    auto navigation = ViewController::make<platform::NavigationController>();
    configureNavigationBar(*navigation, QColor(242, 242, 247));
    EXPECT_EQ(navigation->navigationBar()->backgroundColor(), QColor(242, 242, 247));
    EXPECT_FALSE(navigation->navigationBar()->isShadowVisible());
}

// The screen counts as visible once its loaded view stands in a shown window; the steps before
// that are checked one by one. The same window then carries an alert and, after it, the loading
// notice.
TEST(MainViewProtocol, VisibilityAlertsAndLoading) {
    auto screen = ViewController::make<AlertingScreen>();
    EXPECT_FALSE(screen->isVisible()); // view not loaded
    screen->loadViewIfNeeded();
    EXPECT_FALSE(screen->isVisible()); // not in a window
    platform::Window window;
    window.setRootViewController(screen);
    window.show();
    EXPECT_TRUE(screen->isVisible());

    int deleted = 0;
    screen->showAlert(
        QStringLiteral("Delete"), std::nullopt,
        {platform::AlertAction::make(QStringLiteral("Cancel"), platform::AlertAction::Style::defaultStyle),
         platform::AlertAction::make(QStringLiteral("Delete"), platform::AlertAction::Style::destructive,
                                     [&] { ++deleted; })},
        platform::AlertController::Style::alert);
    auto alert = std::dynamic_pointer_cast<platform::AlertController>(screen->presentedViewController());
    ASSERT_NE(alert, nullptr);
    ASSERT_EQ(alert->buttons().size(), 2u);
    EXPECT_EQ(alert->buttons()[0]->text(), QStringLiteral("Cancel"));
    // A click runs the action's handler. The alert also has to be gone afterwards, because the
    // next call presents on the same screen and the test then reads what is presented there.
    alert->buttons()[1]->click();
    EXPECT_EQ(deleted, 1);

    bool shown = false, hidden = false;
    screen->showLoading([&] { shown = true; });
    auto loading = std::dynamic_pointer_cast<platform::AlertController>(screen->presentedViewController());
    ASSERT_NE(loading, nullptr);
    // Without actions the loading notice offers no button to close it, so it stays until
    // hideLoading() is called. This also tells it from the alert shown before.
    EXPECT_TRUE(loading->actions().empty());
    EXPECT_NE(loading->accessoryWidget(), nullptr);
    // The handlers may be called through the main queue, so the flags are read after a drain, both
    // here and after hiding.
    testsupport::drainMainQueue();
    EXPECT_TRUE(shown);
    screen->hideLoading([&] { hidden = true; });
    testsupport::drainMainQueue();
    EXPECT_TRUE(hidden);
    EXPECT_EQ(screen->presentedViewController(), nullptr);
    window.hide();
}

// The keyboard is 300 high and the bottom inset becomes 320, which is 20 more. The stored insets,
// 4 on the left and 8 at the bottom, are not added to it: the other sides are 0.
TEST(AdjustableKeyboard, KeyboardInsetsAndTheirRestoration) {
    const QMargins stored(4, 0, 0, 8);
    auto shown = AdjustableKeyboardProtocol::insetsFor(
        {KeyboardNotification::Kind::willChangeFrame, QRect(0, 500, 800, 300)}, stored);
    ASSERT_TRUE(shown);
    EXPECT_EQ(*shown, QMargins(0, 0, 0, 320));
    // Hiding gives back the stored insets unchanged, even though the notification still carries a
    // frame.
    EXPECT_EQ(AdjustableKeyboardProtocol::insetsFor(
                  {KeyboardNotification::Kind::willHide, QRect(0, 500, 800, 300)}, stored),
              stored);
    // Without a frame there is no answer at all, which is not the same as insets of zero: the
    // caller can tell that it has nothing to apply.
    EXPECT_FALSE(AdjustableKeyboardProtocol::insetsFor(
        {KeyboardNotification::Kind::willChangeFrame, std::nullopt}, stored));
}

TEST(Storyboarded, ScreensAreMadeByClassNameInTheirGroup) {
    // The identifier is the bare class name, so renaming a screen class also changes the name by
    // which it is looked up.
    EXPECT_EQ(screenIdentifier(typeid(SelectableListViewController)),
              QStringLiteral("SelectableListViewController"));
    EXPECT_EQ(storyboardName(AppStoryboard::statistic), QStringLiteral("Statistic"));
    auto screen = Storyboarded<SelectableListViewController>::instantiate(AppStoryboard::search);
    ASSERT_NE(screen, nullptr);
    // The class is known in the search group but not in this one, and asking the wrong group ends
    // the process. EXPECT_DEATH runs the call in a child process, so the test run goes on, and
    // matches the text against what the child wrote to its error output.
    EXPECT_DEATH(Storyboarded<SelectableListViewController>::instantiate(AppStoryboard::details),
                 "doesn't contain a view controller with identifier 'SelectableListViewController'");
}

// With the regular size class a width up to 560 gives one column, 561 to 1399 two, and 1400 or
// more three. The other size classes stay at one column, even at 2000. The widths lie on both
// sides of the limits, so a comparison changed from less than to less or equal is noticed.
TEST(CollectionViewLayoutManager, ColumnsFollowTheWidthAndSizeClass) {
    using platform::SizeClass;
    struct Case {
        double width;
        SizeClass sizeClass;
        int columns;
    };
    for (const auto& test : std::vector<Case>{{560, SizeClass::regular, 1},
                                              {561, SizeClass::regular, 2},
                                              {1399, SizeClass::regular, 2},
                                              {1400, SizeClass::regular, 3},
                                              {2000, SizeClass::compact, 1},
                                              {2000, SizeClass::undefined, 1}}) {
        SCOPED_TRACE(test.width);
        const platform::LayoutEnvironment environment{test.width, test.sizeClass};
        CollectionViewLayoutManager manager;
        // The card height is passed on as an estimate, so cards may grow with their content,
        // whereas the cover grid further down takes its height as fixed.
        const auto cards = manager.cardSection(environment, 148);
        const auto list = manager.listSection(environment);
        EXPECT_EQ(cards.columns, test.columns);
        EXPECT_EQ(list.columns, test.columns);
        EXPECT_EQ(cards.itemHeight, 148);
        EXPECT_TRUE(cards.estimatedHeight);
        EXPECT_EQ(cards.interItemSpacing, 16);
        EXPECT_EQ(cards.interGroupSpacing, 16);
        EXPECT_EQ(list.itemHeight, 52);
        EXPECT_EQ(list.interItemSpacing, 0);
        EXPECT_EQ(list.interGroupSpacing, 0);
        EXPECT_EQ(list.contentInsets, QMargins(20, 20, 20, 20));
    }
    CollectionViewLayoutManager manager;
    // As many whole covers as the width holds: 500 / 120 is about 4.2, so four columns, and 500 /
    // 160 is about 3.1, so three.
    const auto little = manager.coverGridSection({500, SizeClass::regular}, 120, 180);
    EXPECT_EQ(little.columns, 4);
    EXPECT_EQ(little.itemHeight, 180);
    EXPECT_FALSE(little.estimatedHeight);
    EXPECT_EQ(manager.coverGridSection({500, SizeClass::regular}, 160, 240).columns, 3);
    // Narrower than one cover, or a division that is not finite: one column.
    EXPECT_EQ(manager.coverGridSection({100, SizeClass::regular}, 120, 180).columns, 1);
    // A cover width of 0 makes the quotient infinite, and a width that is not a number makes it
    // one too. Converting such a value to an integer is undefined in C++, so it has to be caught
    // before the conversion.
    EXPECT_EQ(CollectionViewLayoutManager::coverGridColumnCount(500, 0), 1);
    EXPECT_EQ(
        CollectionViewLayoutManager::coverGridColumnCount(std::numeric_limits<double>::quiet_NaN(), 120), 1);
}
