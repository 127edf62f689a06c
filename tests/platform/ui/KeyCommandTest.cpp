/*
 * Checks how key commands turn into Qt shortcuts and how a screen offers them. The first test
 * converts commands on their own; the others use a small screen whose handlers write to a list, so
 * a command that ran leaves a trace. The screen's commands become actions when it appears and are
 * gathered again on reloadKeyCommands. Where the window's menu bar already binds a key, the action
 * goes without a shortcut, but the command can still be run in code.
 */
#include "platform/ui/KeyCommand.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "support/TestEnvironment.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <gtest/gtest.h>

using namespace platform;

TEST(KeyCommand, CommandBecomesControlAndInputsBecomeKeys) {
    struct Case {
        QString input;
        int modifiers;
        QKeySequence expected;
    };
    // Modifiers are bit flags joined with |, so command and option on N give Ctrl+Alt+N. Character
    // 8 gives Backspace, a lower-case w gives Ctrl+W without Shift, and an empty input gives an
    // empty sequence although a modifier is set.
    const std::vector<Case> cases = {
        {"N", KeyCommand::command | KeyCommand::option, QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_N)},
        {"F", KeyCommand::command, QKeySequence(Qt::CTRL | Qt::Key_F)},
        {"S", KeyCommand::command | KeyCommand::shift, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)},
        {",", KeyCommand::command, QKeySequence(Qt::CTRL | Qt::Key_Comma)},
        {QString(QChar(8)), KeyCommand::command, QKeySequence(Qt::CTRL | Qt::Key_Backspace)},
        {"w", KeyCommand::command, QKeySequence(Qt::CTRL | Qt::Key_W)},
        {"", KeyCommand::command, QKeySequence()},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.input.toStdString());
        KeyCommand command;
        command.input = test.input;
        command.modifiers = test.modifiers;
        EXPECT_EQ(command.keySequence(), test.expected);
    }
    EXPECT_EQ(QKeySequence(Qt::CTRL | Qt::Key_F).toString(), QStringLiteral("Ctrl+F"));
}

namespace {

class CommandScreen : public ViewController {
public:
    QStringList ran;
    bool offerSave = false;
    // The override is const but the handlers add to ran, hence the const_cast. They capture a bare
    // pointer, so they must not run once the screen is gone.
    std::vector<KeyCommand> keyCommands() const override {
        std::vector<KeyCommand> commands;
        auto* self = const_cast<CommandScreen*>(this);
        commands.push_back({"F", KeyCommand::command, "Search", "Search", [self] { self->ran << "search"; }});
        if (offerSave)
            commands.push_back({"S", KeyCommand::command, "Save", "Save", [self] { self->ran << "save"; }});
        commands.push_back(
            {"", KeyCommand::command, "Nothing", "Nothing", [self] { self->ran << "nothing"; }});
        return commands;
    }
};

} // namespace

TEST(KeyCommand, ScreensInstallTheirCommandsWhenTheyAppear) {
    auto screen = ViewController::make<CommandScreen>();
    Window window;
    window.setRootViewController(screen);
    window.show();
    const auto& actions = screen->keyCommandActions();
    ASSERT_EQ(actions.size(), 1u); // a command without a key is skipped
    EXPECT_EQ(actions[0]->text(), QStringLiteral("Search"));
    EXPECT_EQ(actions[0]->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F));
    EXPECT_EQ(actions[0]->shortcutContext(), Qt::WindowShortcut);
    EXPECT_TRUE(screen->performKeyCommand(QKeySequence(Qt::CTRL | Qt::Key_F)));
    EXPECT_FALSE(screen->performKeyCommand(QKeySequence(Qt::CTRL | Qt::Key_S)));

    screen->offerSave = true;
    // Setting offerSave tells the screen nothing by itself. The reload has the commands gathered
    // again: Save joins Search, the keyless one is skipped, and two actions result.
    screen->reloadKeyCommands();
    EXPECT_EQ(screen->keyCommandActions().size(), 2u);
    EXPECT_TRUE(screen->performKeyCommand(QKeySequence(Qt::CTRL | Qt::Key_S)));
    EXPECT_EQ(screen->ran, QStringList({"search", "save"}));
    window.hide();
}

TEST(KeyCommand, AKeyTheMenuBarBindsIsLeftToTheMenu) {
    auto screen = ViewController::make<CommandScreen>();
    screen->offerSave = true;
    Window window;
    QMenu* menu = window.menuBar()->addMenu(QStringLiteral("Edit"));
    QMenu* submenu = menu->addMenu(QStringLiteral("Find"));
    // The key is bound two menus deep, so looking for taken keys has to reach into submenus.
    submenu->addAction(QStringLiteral("Find"))->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));

    // The screen appears before its view reaches the window (as a column that is swapped in does).
    screen->beginAppearanceTransition(true, false);
    screen->endAppearanceTransition();
    window.setCentralWidget(screen->view());
    window.show();
    ASSERT_EQ(screen->keyCommandActions().size(), 2u);
    EXPECT_TRUE(screen->keyCommandActions()[0]->shortcut().isEmpty()); // Ctrl+F: the menu's
    EXPECT_EQ(screen->keyCommandActions()[1]->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_S));
    // Run in code, the command still works.
    EXPECT_TRUE(screen->performKeyCommand(QKeySequence(Qt::CTRL | Qt::Key_F)));
    // The action's shortcut is empty here, so the command has to be found by its own key.
    EXPECT_EQ(screen->ran, QStringList({"search"}));

    // This time the view is already in the window, and the taken key must still be left out.
    screen->reloadKeyCommands();
    EXPECT_TRUE(screen->keyCommandActions()[0]->shortcut().isEmpty());
    window.hide();
}
