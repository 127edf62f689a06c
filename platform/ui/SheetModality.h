#pragma once
// Keeps a window that a sheet (or a file dialog) stands over from taking input, as a window-modal dialog
// would, but for its menu bar and its close button: whatever its sheets are doing (a save that waits, an
// import, an export), the program can be quit from its menu, its Quit key or its window's close button.
// A click on a covered window brings its sheets forward. While the window is covered, every item of its
// menu bar is disabled but those kept usable (Quit) and those that act on the focused field, which is then
// the sheet's (the Edit commands); the window's keys and mnemonics do nothing, but for the items kept
// usable. Once its last sheet has gone, each item it disabled is as its owner last set it.

#include <QList>
#include <QObject>
#include <QPointer>
#include <list>

class QAction;
class QActionGroup;
class QWidget;

namespace platform {

class SheetModality : public QObject {
    Q_OBJECT
public:
    // Marks a window shown over its parent (a top-level child of it) as covering the parent while it is
    // shown. Installs the application's filter on first use.
    static void cover(QWidget* window);
    // Whether a shown covering window stands over the window.
    static bool isCovered(const QWidget* window);
    // Marks a menu item whose key and menu entry stay usable while its window is covered.
    static void keepUsable(QAction* action);
    // Marks a menu item that acts on the focused widget (focusTarget): its menu entry stays usable while its
    // window is covered, and then acts on the sheet; its key, pressed in the covered window, does nothing.
    static void keepForFocus(QAction* action);
    // The widget that the keyboard and the commands on the focus act on, given the focused one: in a covered
    // window, the focus of the topmost window over it (none when that window has no focused widget).
    static QWidget* focusTarget(QWidget* focus);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The menu items held while one window is covered: those of no group of their own in a disabled group
    // (which keeps each item's own enabled state, as its owner sets it, for when the group is enabled
    // again), and the groups of the others, each disabled.
    struct Hold {
        QPointer<QWidget> window;
        QPointer<QActionGroup> gate;
        QList<QPointer<QActionGroup>> groups;
    };

    explicit SheetModality(QObject* parent);
    // Disables the menu bar items of a covered window (those added since too).
    void hold(QWidget* window);
    void holdItems(Hold& hold, const QList<QAction*>& actions);
    // Gives the items back for each held window that is no longer covered.
    void releaseUncovered();

    // A list, so that a hold stays where it is while signals of the items it changes add others.
    std::list<Hold> m_holds;
};

} // namespace platform
