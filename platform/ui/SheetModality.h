#pragma once
// Keeps a window that a sheet (or a file dialog) stands over from taking input, as a window-modal dialog
// would, but for its menu bar and its close button: whatever its sheets are doing (a save that waits, an
// import, an export), the program can be quit from its menu, its Quit key or its window's close button.
// A click on a covered window brings its sheets forward; only the menu items marked usable act while their
// window is covered.

#include <QObject>

class QAction;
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

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit SheetModality(QObject* parent);
};

} // namespace platform
