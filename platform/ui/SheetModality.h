#pragma once
// Keeps a window that a sheet (or a dialog) stands over from taking input, as a window-modal dialog would,
// but for its menu bar and its close button: whatever its sheets are doing (a save that waits, an import, an
// export), the program can be quit from its menu, its Quit key or its window's close button. A sheet covers
// the window of the widget it was opened from, so a dialog opened from a widget inside a sheet covers that
// sheet. A covered window never stays the active one: a click on it, the window manager or the close of its
// menu hands the activation to the topmost window over it. While the window is covered, every item of its
// menu bar is disabled but those kept usable (Quit) and those that act on the focused field, which is then
// the sheet's (the Edit commands); the window's keys and mnemonics do nothing, but for the items kept usable,
// and the mnemonics of its menu bar open its menus from the sheets over it too. Once no sheet covers any
// window that shows an item, the item is as its owner last set it.

#include <QObject>
#include <QPointer>
#include <list>

class QAction;
class QActionGroup;
class QKeyEvent;
class QWidget;

namespace platform {

class SheetModality : public QObject {
    Q_OBJECT
public:
    // Marks a window shown over the window of its parent widget as covering that window while it is shown.
    // Installs the application's filter on first use.
    static void cover(QWidget* window);
    // Whether a shown covering window stands over the window.
    static bool isCovered(const QWidget* window);
    // The topmost shown window over the window, through the windows that cover it in turn (the window itself
    // when none covers it).
    static QWidget* topmostOver(QWidget* window);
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
    // One menu item held back while a window that shows it is covered. An item of no group of its own waits
    // in a disabled group of its own (which keeps the item's enabled state, as its owner sets it meanwhile,
    // for when the group lets it go). An item of its owner's group is disabled itself, so that the group stays
    // as its owner sets it, and enabled again when its owner had it so.
    struct Hold {
        QPointer<QAction> action;
        QList<QPointer<QWidget>> windows;
        QPointer<QActionGroup> gate;
        bool disabledHere = false;
    };

    explicit SheetModality(QObject* parent);
    // Disables the menu bar items of a covered window.
    void hold(QWidget* window);
    void holdItems(QWidget* window, const QList<QAction*>& actions, int depth = 0);
    void holdItem(QWidget* window, QAction* action);
    // An item of its owner's group that its owner enabled (itself or through the group) while held.
    void holdAgain(QAction* action);
    // Gives back each item that no covered window shows any longer.
    void releaseUncovered();
    // Hands the activation on from the covered window, when it still is the active one.
    void passActivation(QWidget* window);
    // A mnemonic of the covered window's menu bar, pressed in a window over it: opens that menu.
    bool openMenuOfCovered(QWidget* cover, const QKeyEvent& key);

    // A list, so that a hold stays where it is while signals of the items it changes add others.
    std::list<Hold> m_holds;
};

} // namespace platform
