/*
 * Ties the menu's actions to whichever text field has the focus. textField() finds that field,
 * canPerform() asks it whether a command makes sense now, and perform() asks again before it calls
 * the field's own slot. refresh() copies the answers to the actions; it runs after a command, when
 * the menu opens, when the clipboard or the focus changes, and on the signals of the field that
 * watch() follows. watch() moves its connections to the new field at each focus change, so at most
 * one field is followed at a time.
 */
#include "app/shell/window/EditMenu.h"

#include "platform/core/Localized.h"
#include "platform/ui/SheetModality.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace shelvara {

namespace {

using Command = EditMenu::Command;

// One row per menu item. A new command needs its row at the position of its enum value, because
// action() uses that value as an index.
struct CommandInfo {
    Command command;
    const char* titleKey;
    QKeySequence::StandardKey key;
};

// In menu order; the commands' values index this table.
const CommandInfo commandTable[] = {
    {Command::undo, "MenuUndo", QKeySequence::Undo},
    {Command::redo, "MenuRedo", QKeySequence::Redo},
    {Command::cut, "MenuCut", QKeySequence::Cut},
    {Command::copy, "MenuCopy", QKeySequence::Copy},
    {Command::paste, "MenuPaste", QKeySequence::Paste},
    {Command::selectAll, "MenuSelectAll", QKeySequence::SelectAll},
};

bool clipboardHasText() {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    // The clipboard may have no data object at all, hence the null test first.
    return data && data->hasText();
}

// The text field the focused widget is or holds: under a sheet, the sheet's.
QWidget* textField(QWidget* focus) {
    QWidget* widget = platform::SheetModality::focusTarget(focus);
    if (!widget)
        return nullptr;
    if (qobject_cast<QLineEdit*>(widget) || qobject_cast<QTextEdit*>(widget) ||
        qobject_cast<QPlainTextEdit*>(widget))
        return widget;
    // Spin boxes and editable combo boxes keep their line edit as a direct child. A combo box that
    // is not editable has none, so the result is null and no command applies.
    if (qobject_cast<QAbstractSpinBox*>(widget) || qobject_cast<QComboBox*>(widget))
        return widget->findChild<QLineEdit*>(QString(), Qt::FindDirectChildrenOnly);
    return nullptr;
}

bool canPerformOnLine(Command command, const QLineEdit& line) {
    const bool editable = !line.isReadOnly() && line.isEnabled();
    // A hidden text (a password) is never copied out.
    const bool shown = line.echoMode() == QLineEdit::Normal;
    switch (command) {
    case Command::undo:
        return editable && line.isUndoAvailable();
    case Command::redo:
        return editable && line.isRedoAvailable();
    case Command::cut:
        return editable && shown && line.hasSelectedText();
    case Command::copy:
        return shown && line.hasSelectedText();
    case Command::paste:
        return editable && clipboardHasText();
    case Command::selectAll:
        // Selecting also works in a read-only field. It is off for an empty field and once the
        // whole text is selected, when it would change nothing.
        return !line.text().isEmpty() && line.selectedText() != line.text();
    }
    // Reached only by a value outside the enum, since the cases above cover all six commands.
    return false;
}

// QTextEdit and QPlainTextEdit share these members without a common base that has them.
template <class Edit> bool canPerformOnText(Command command, const Edit& edit) {
    const bool editable = !edit.isReadOnly() && edit.isEnabled();
    const QTextDocument* document = edit.document();
    const bool selection = edit.textCursor().hasSelection();
    switch (command) {
    case Command::undo:
        return editable && document->isUndoAvailable();
    case Command::redo:
        return editable && document->isRedoAvailable();
    case Command::cut:
        return editable && selection;
    case Command::copy:
        return selection;
    case Command::paste:
        // The editor judges the clipboard itself, as it may accept formats other than plain text.
        return editable && edit.canPaste();
    case Command::selectAll:
        // characterCount() includes the document's closing paragraph separator, which a selection
        // does not contain. For "abc" it is 4, so the command is on with two characters selected
        // (2 < 3) and off with all three (3 < 3 fails).
        return !document->isEmpty() &&
               edit.textCursor().selectedText().size() < document->characterCount() - 1;
    }
    return false;
}

// A template, because the line edit and the two text editors have slots of the same names but no
// shared base that declares them. It checks nothing; perform() does that beforehand.
template <class Edit> void performOn(Command command, Edit& edit) {
    switch (command) {
    case Command::undo:
        edit.undo();
        break;
    case Command::redo:
        edit.redo();
        break;
    case Command::cut:
        edit.cut();
        break;
    case Command::copy:
        edit.copy();
        break;
    case Command::paste:
        edit.paste();
        break;
    case Command::selectAll:
        edit.selectAll();
        break;
    }
}

} // namespace

EditMenu::EditMenu(QMenu* menu) : QObject(menu) {
    for (const CommandInfo& info : commandTable) {
        QAction* action =
            menu->addAction(platform::Localized::string(QLatin1String(info.titleKey)), this, [this, info] {
                // The focused widget is looked up when the action fires, not when the menu is
                // built.
                perform(info.command, QApplication::focusWidget());
                refresh();
            });
        action->setShortcut(info.key);
        action->setEnabled(false);
        platform::SheetModality::keepForFocus(action);
        // Appended in table order, which is what lets action() find an item by its command's
        // value.
        m_actions.append(action);
        // Makes three groups: Undo and Redo; Cut, Copy and Paste; Select All.
        if (info.command == Command::redo || info.command == Command::paste)
            menu->addSeparator();
    }
    // Opening the menu also catches changes that no followed signal reports, such as a field that
    // has become read-only.
    connect(menu, &QMenu::aboutToShow, this, &EditMenu::refresh);
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        watch(now);
        refresh();
    });
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, &EditMenu::refresh);
    // A field may already have the focus, and no focusChanged signal would come for it.
    watch(QApplication::focusWidget());
    refresh();
}

QAction* EditMenu::action(Command command) const {
    // value() gives null for an index beyond the list instead of failing.
    return m_actions.value(static_cast<int>(command));
}

bool EditMenu::canPerform(Command command, QWidget* widget) {
    QWidget* field = textField(widget);
    if (auto* line = qobject_cast<QLineEdit*>(field))
        return canPerformOnLine(command, *line);
    if (auto* text = qobject_cast<QTextEdit*>(field))
        return canPerformOnText(command, *text);
    if (auto* plain = qobject_cast<QPlainTextEdit*>(field))
        return canPerformOnText(command, *plain);
    return false;
}

bool EditMenu::perform(Command command, QWidget* widget) {
    if (!canPerform(command, widget))
        return false;
    // canPerform() has returned true, so the field exists and is one of the three types below; one
    // branch surely runs before true is returned.
    QWidget* field = textField(widget);
    if (auto* line = qobject_cast<QLineEdit*>(field))
        performOn(command, *line);
    else if (auto* text = qobject_cast<QTextEdit*>(field))
        performOn(command, *text);
    else if (auto* plain = qobject_cast<QPlainTextEdit*>(field))
        performOn(command, *plain);
    return true;
}

void EditMenu::refresh() {
    QWidget* focus = QApplication::focusWidget();
    for (const CommandInfo& info : commandTable)
        action(info.command)->setEnabled(canPerform(info.command, focus));
}

void EditMenu::watch(QWidget* focus) {
    // Without this, a field that has lost the focus would go on triggering refreshes, and
    // returning to a field would connect it twice. Disconnecting is harmless when the field has
    // been destroyed meanwhile.
    for (const auto& connection : std::as_const(m_connections))
        disconnect(connection);
    m_connections.clear();
    QWidget* field = textField(focus);
    auto update = [this] { refresh(); };
    // QLineEdit has no signals for undo and redo becoming available, so its text changes stand in
    // for them.
    if (auto* line = qobject_cast<QLineEdit*>(field)) {
        m_connections << connect(line, &QLineEdit::textChanged, this, update)
                      << connect(line, &QLineEdit::selectionChanged, this, update);
    } else if (auto* text = qobject_cast<QTextEdit*>(field)) {
        m_connections << connect(text, &QTextEdit::textChanged, this, update)
                      << connect(text, &QTextEdit::selectionChanged, this, update)
                      << connect(text, &QTextEdit::undoAvailable, this, update)
                      << connect(text, &QTextEdit::redoAvailable, this, update);
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(field)) {
        m_connections << connect(plain, &QPlainTextEdit::textChanged, this, update)
                      << connect(plain, &QPlainTextEdit::selectionChanged, this, update)
                      << connect(plain, &QPlainTextEdit::undoAvailable, this, update)
                      << connect(plain, &QPlainTextEdit::redoAvailable, this, update);
    }
}

} // namespace shelvara
