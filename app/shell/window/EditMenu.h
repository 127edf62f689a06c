#pragma once
// The Edit menu of the main window: Undo, Redo, Cut, Copy, Paste and Select All act on the focused text
// field (a line, a text area, or the field of a spin box or an editable combo box) through its own slots.
// Each command is enabled only while the focused widget can do it, so that a command never runs on a
// widget without text. Under a sheet the commands act on the sheet's focused field, never on a field of the
// window it covers.

#include <QList>
#include <QMetaObject>
#include <QObject>

class QAction;
class QMenu;
class QWidget;

namespace shelvara {

class EditMenu : public QObject {
    Q_OBJECT
public:
    enum class Command { undo, redo, cut, copy, paste, selectAll };

    // Adds the six commands, with their standard keys, to the menu.
    explicit EditMenu(QMenu* menu);

    QAction* action(Command command) const;
    // Whether the widget (or the text field it holds) can carry out the command now.
    static bool canPerform(Command command, QWidget* widget);
    // Carries out the command on the widget, when it can; returns whether it did.
    static bool perform(Command command, QWidget* widget);
    // Brings the enabled states up to date with the focused widget.
    void refresh();

private:
    // Follows the changes of the focused text field.
    void watch(QWidget* focus);

    QList<QAction*> m_actions;
    QList<QMetaObject::Connection> m_connections;
};

} // namespace shelvara
