// The main window's menus: the Edit commands act on the focused text field and are enabled only when it
// can do them, the Window menu speaks the Linux desktop's words and follows the window's state, the
// Settings item opens the settings in both arrangements, and under a sheet only Quit and the Edit commands
// (on the sheet's field) are usable.

#include "ShellTestSupport.h"
#include "app/shell/startup/SceneDelegate.h"
#include "app/shell/window/EditMenu.h"
#include "app/shell/window/MainMenu.h"
#include "app/shell/window/MainSidebarViewController.h"
#include "app/shell/window/MainTabBarController.h"
#include "app/shell/window/SidebarCoordinator.h"
#include "platform/core/Localized.h"
#include "platform/ui/SheetModality.h"
#include "platform/ui/Window.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QClipboard>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QToolBar>
#include <gtest/gtest.h>

using namespace shelltest;
using Arrangement = SceneDelegate::Arrangement;
using Command = EditMenu::Command;

namespace {

// The order matters: enabled() walks this array, and its result is compared element by element, so
// expected lists must follow the same order.
const Command allCommands[] = {Command::undo, Command::redo,  Command::cut,
                               Command::copy, Command::paste, Command::selectAll};

// Each test calls connect() to build a scene in the arrangement it needs, then reads and triggers
// the menus through that scene. The scene borrows the defaults from the library, so it has to be
// destroyed before the library is.
class MenuTest : public ::testing::Test {
protected:
    void connect(Arrangement arrangement) {
        // The factory is copied into a local so that the lambda holds its own copy and does not
        // depend on the fixture.
        auto factory = library.factory;
        scene = std::make_unique<SceneDelegate>(
            standInProviders(log), AppLinks::standard(), [factory] { return factory; },
            library.defaults.get());
        scene->connectScene({arrangement, {}});
        // Qt reports a focus widget only within the active window, so focus() could not succeed
        // without this.
        QApplication::setActiveWindow(scene->window());
    }
    void TearDown() override {
        // The scene goes first, so that whatever its destruction leaves on the main queue runs
        // while the library and the log still exist.
        scene.reset();
        testsupport::drainMainQueue();
    }
    // Gives the widget (a child of the window) the keyboard focus.
    void focus(QWidget* widget) {
        // A child created after its window was shown stays hidden, and a hidden widget cannot take
        // the focus.
        widget->show();
        widget->setFocus();
        // A failed ASSERT leaves only this helper; the calling test carries on with the failure
        // recorded.
        ASSERT_TRUE(testsupport::waitUntil([&] { return QApplication::focusWidget() == widget; }));
    }
    // The commands the Edit menu offers now, as the user sees them when it opens.
    std::vector<Command> enabled() {
        EditMenu* edit = scene->menu()->editMenu();
        // The state is brought up to date by hand, since the menu is never opened on screen here.
        edit->refresh();
        std::vector<Command> commands;
        for (Command command : allCommands)
            if (edit->action(command)->isEnabled())
                commands.push_back(command);
        return commands;
    }
    void trigger(Command command) { scene->menu()->editMenu()->action(command)->trigger(); }

    TestLibrary library;
    std::shared_ptr<ProviderLog> log = std::make_shared<ProviderLog>();
    std::unique_ptr<SceneDelegate> scene;
};

} // namespace

TEST_F(MenuTest, EditCommandsActOnTheFocusedTextFieldOnlyWhenItCanDoThem) {
    connect(Arrangement::sidebar);
    // The clipboard is shared by the whole process; text left on it by another test would enable
    // Paste in the first cases.
    QGuiApplication::clipboard()->clear();
    auto* field = new QLineEdit(scene->window());
    auto* area = new QPlainTextEdit(scene->window());
    auto* sidebarList = scene->sidebar()->view();

    struct Case {
        const char* name;
        std::function<QWidget*()> prepare;
        std::vector<Command> expected;
    };
    // The cases build on each other: they share one field and one clipboard, and each starts from
    // what the one before left. Select All, for example, drops out once the whole text is selected
    // and stays out for the read-only and password cases, whose text is still selected. Reordering
    // them changes the expected lists.
    const Case cases[] = {
        {"a widget without text", [&] { return sidebarList; }, {}},
        {"an empty field", [&] { return field; }, {}},
        {"typed text",
         [&] {
             // Typing through insert() leaves an undo step, whereas setText() would clear the undo
             // history and Undo would stay disabled.
             field->insert(QStringLiteral("orchard"));
             return field;
         },
         {Command::undo, Command::selectAll}},
        {"all of it selected",
         [&] {
             field->selectAll();
             return field;
         },
         {Command::undo, Command::cut, Command::copy}},
        {"text on the clipboard",
         [&] {
             QGuiApplication::clipboard()->setText(QStringLiteral("garden"));
             return field;
         },
         {Command::undo, Command::cut, Command::copy, Command::paste}},
        {"a read-only field",
         [&] {
             // Copy alone leaves the text unchanged, so it survives while Undo, Cut and Paste go.
             field->setReadOnly(true);
             return field;
         },
         {Command::copy}},
        {"a password",
         [&] {
             field->setReadOnly(false);
             // The text is still selected, yet Cut and Copy are off, which keeps a hidden password
             // from reaching the clipboard.
             field->setEchoMode(QLineEdit::Password);
             return field;
         },
         {Command::undo, Command::paste}},
        {"a text area with a selection",
         [&] {
             // setPlainText() resets the undo history, so Undo is not expected although the area
             // has text. Paste is on because the clipboard still holds the word set two fields of
             // work earlier.
             area->setPlainText(QStringLiteral("two\nlines"));
             area->selectAll();
             return area;
         },
         {Command::cut, Command::copy, Command::paste}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // prepare() runs before the focus moves, so the field already has its new state when it
        // becomes the focused one.
        focus(c.prepare());
        EXPECT_EQ(enabled(), c.expected);
    }

    // A widget without text: every command does nothing (and says nothing).
    focus(sidebarList);
    int messages = 0;
    // Qt's message handler is a plain function pointer, so the lambda cannot capture anything and
    // reaches the local count through a static pointer.
    static int* counter = nullptr;
    counter = &messages;
    auto previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) { ++*counter; });
    for (Command command : allCommands)
        trigger(command);
    // The old handler returns before the checks, so later messages no longer go through the
    // pointer to this test's local count.
    qInstallMessageHandler(previous);
    EXPECT_EQ(messages, 0);
    // The word from the earlier case is still there, so neither Cut nor Copy wrote to the
    // clipboard.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("garden"));

    // On a field, each command does its work through the field's own slots.
    field->setEchoMode(QLineEdit::Normal);
    field->clear();
    focus(field);
    field->insert(QStringLiteral("orchard"));
    trigger(Command::selectAll);
    EXPECT_EQ(field->selectedText(), QStringLiteral("orchard"));
    trigger(Command::cut);
    EXPECT_EQ(field->text(), QString());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("orchard"));
    // Undo takes back the cut alone, not the typing before it, and Redo then empties the field
    // again.
    trigger(Command::undo);
    EXPECT_EQ(field->text(), QStringLiteral("orchard"));
    trigger(Command::redo);
    EXPECT_EQ(field->text(), QString());
    // The clipboard still holds the word that was cut, so pasting twice into the empty field gives
    // it twice in a row.
    trigger(Command::paste);
    trigger(Command::paste);
    EXPECT_EQ(field->text(), QStringLiteral("orchardorchard"));
    // The clipboard is changed first, because it already held the very word that Copy is expected
    // to put there.
    QGuiApplication::clipboard()->setText(QStringLiteral("garden"));
    // Seven characters cover the first of the two pasted words.
    field->setSelection(0, 7);
    trigger(Command::copy);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("orchard"));
}

TEST_F(MenuTest, TheWindowMenuSpeaksTheDesktopsWordsAndFollowsTheWindowState) {
    connect(Arrangement::sidebar);
    MainMenu* menu = scene->menu();
    const QList<QAction*> bar = scene->window()->menuBar()->actions();
    // The bar holds File, Edit and Window in that order; the Window menu is read by its index, 2.
    ASSERT_EQ(bar.size(), 3);
    QStringList titles;
    for (QAction* action : bar[2]->menu()->actions())
        titles << action->text();
    EXPECT_EQ(titles, (QStringList{platform::Localized::string(QStringLiteral("MenuMinimize")),
                                   platform::Localized::string(QStringLiteral("MenuMaximize")),
                                   platform::Localized::string(QStringLiteral("MenuFullScreen"))}));
    // The check above would also pass if a lookup gave the same wrong text on both sides, so the
    // English words are pinned here too.
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Minimize"), QStringLiteral("Maximize"),
                                   QStringLiteral("Full Screen")}));
    EXPECT_EQ(menu->minimizeAction()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_M));
    EXPECT_EQ(menu->fullScreenAction()->shortcut(), QKeySequence(Qt::Key_F11));

    platform::Window* window = scene->window();
    menu->maximizeAction()->trigger();
    EXPECT_TRUE(window->isMaximized());
    EXPECT_TRUE(menu->maximizeAction()->isChecked());
    menu->fullScreenAction()->trigger();
    EXPECT_TRUE(window->isFullScreen());
    EXPECT_TRUE(menu->fullScreenAction()->isChecked());
    // Maximize is unavailable while the window is full screen, but the maximized state underneath
    // is kept and comes back on leaving.
    EXPECT_FALSE(menu->maximizeAction()->isEnabled());
    menu->fullScreenAction()->trigger();
    EXPECT_FALSE(window->isFullScreen());
    EXPECT_TRUE(window->isMaximized()); // back to where it was
    EXPECT_TRUE(menu->maximizeAction()->isEnabled());
    menu->maximizeAction()->trigger();
    EXPECT_FALSE(window->isMaximized());
    EXPECT_FALSE(menu->maximizeAction()->isChecked());
}

TEST_F(MenuTest, SettingsShowsItsKeyAndOpensTheSettingsInBothArrangements) {
    connect(Arrangement::sidebar);
    QAction* settings = scene->menu()->settingsAction();
    EXPECT_EQ(settings->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Comma));
    settings->trigger();
    // The coordinator is read only after the main queue has been emptied, so that work the action
    // put there has run.
    testsupport::drainMainQueue();
    EXPECT_TRUE(scene->sidebar()->sidebarCoordinator()->settingsCoordinator());

    // Assigning a new scene in connect() would build it before the old one is destroyed; the reset
    // keeps two scenes from sharing the library at once.
    scene.reset();
    connect(Arrangement::tabBar);
    scene->menu()->settingsAction()->trigger();
    EXPECT_EQ(scene->rootViewController()->mainTabBarController()->selectedIndex(), 4);
    auto* group = scene->toolbar()->findChild<QButtonGroup*>(QStringLiteral("segmentedGroup"));
    ASSERT_TRUE(group);
    // The toolbar's segmented buttons have to follow the tab selection, so the checked id equals
    // the selected index.
    EXPECT_EQ(group->checkedId(), 4);
}

// Under a sheet, of the menu bar only Quit and the Edit commands are enabled, and the commands act on the
// sheet's field even when a field of the window has the focus; Settings does nothing. The window's state
// changes meanwhile (by the window manager): once the sheet has gone, the Window menu is as that state has
// it, and Settings opens the settings.
TEST_F(MenuTest, UnderASheetOnlyQuitAndTheEditCommandsOnTheSheetsFieldAreUsable) {
    connect(Arrangement::sidebar);
    QGuiApplication::clipboard()->clear();
    MainMenu* menu = scene->menu();
    platform::Window* window = scene->window();
    // The enabled items of the File and Window menus (the Edit menu's follow the focused field).
    auto enabledItems = [&] {
        QStringList items;
        const QList<QAction*> titles = window->menuBar()->actions();
        for (QAction* title : {titles.at(0), titles.at(2)})
            for (QAction* item : title->menu()->actions())
                if (item->isEnabled() && !item->isSeparator())
                    items << item->text();
        // The names are joined into one string, so comparing it with the Quit text alone also
        // proves that no other item is enabled.
        return items.join(u',').toStdString();
    };
    auto* windowField = new QLineEdit(QStringLiteral("orchard"), window);
    // The sheet lives on the stack although the window is its parent. It is destroyed at the end
    // of the test, before the window, and detaches itself, so the window never deletes it.
    QWidget sheet(window, Qt::Dialog);
    auto* sheetField = new QLineEdit(QStringLiteral("garden"), &sheet);
    platform::SheetModality::cover(&sheet);
    sheet.show();
    QApplication::setActiveWindow(&sheet);
    focus(sheetField);
    const std::string quit = platform::Localized::string(QStringLiteral("MenuQuit")).toStdString();
    EXPECT_EQ(enabledItems(), quit);

    QApplication::setActiveWindow(window);
    focus(windowField);
    // Both fields were filled by their constructors, so there is nothing to undo, nothing is
    // selected and the clipboard is empty. Either field would give this list; the selection made
    // next shows which one the commands reach.
    EXPECT_EQ(enabled(), std::vector<Command>{Command::selectAll});
    trigger(Command::selectAll);
    EXPECT_EQ(sheetField->selectedText(), QStringLiteral("garden"));
    EXPECT_FALSE(windowField->hasSelectedText());
    EXPECT_EQ(enabledItems(), quit);
    menu->settingsAction()->trigger();
    testsupport::drainMainQueue();
    // No coordinator may exist even after the queue is drained, which rules out settings that open
    // late.
    EXPECT_FALSE(scene->sidebar()->sidebarCoordinator()->settingsCoordinator());

    window->setWindowState(Qt::WindowFullScreen);
    // The change of window state must not enable the Window menu's items again while the sheet is
    // up.
    EXPECT_EQ(enabledItems(), quit);
    sheet.hide();
    EXPECT_TRUE(menu->settingsAction()->isEnabled());
    EXPECT_TRUE(menu->minimizeAction()->isEnabled());
    EXPECT_TRUE(menu->fullScreenAction()->isEnabled());
    EXPECT_TRUE(menu->fullScreenAction()->isChecked());
    // Once the sheet is hidden the items follow the state set meanwhile: full screen is checked,
    // so Maximize stays off until full screen is left.
    EXPECT_FALSE(menu->maximizeAction()->isEnabled());
    menu->fullScreenAction()->trigger();
    EXPECT_TRUE(menu->maximizeAction()->isEnabled());
    menu->settingsAction()->trigger();
    testsupport::drainMainQueue();
    EXPECT_TRUE(scene->sidebar()->sidebarCoordinator()->settingsCoordinator());
}
