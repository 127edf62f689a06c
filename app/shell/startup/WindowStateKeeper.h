#pragma once
// Keeps the main window's size, position and maximised (or full-screen) state and the sidebar's width in
// the program's preferences, stored when the window closes and brought back at the next start. A window
// without a stored state gets a first size that fits the screen it opens on, whatever its scale factor.

#include <QObject>
#include <QSize>
#include <QString>

class QMainWindow;
class QSplitter;

namespace platform {
class UserDefaults;
}

namespace shelvara {

class WindowStateKeeper : public QObject {
    Q_OBJECT
public:
    static const QString geometryKey;     // "MainWindowGeometry"
    static const QString sidebarWidthKey; // "MainWindowSidebarWidth"
    static constexpr QSize preferredSize{1200, 800};

    // The first size of a window on a screen whose free area (in device-independent pixels) has this
    // size: the preferred size, reduced where it would not leave a margin of a tenth of the area.
    static QSize defaultSize(const QSize& available);

    // splitter: the sidebar's split in the sidebar arrangement, null in the tab-bar arrangement.
    WindowStateKeeper(QMainWindow& window, QSplitter* splitter, platform::UserDefaults& preferences);

    // Brings the stored state back, or gives the window its first size in the middle of its screen.
    // Call it once the window's content is set and before the window is shown. A stored state that cannot
    // be read is ignored.
    void restore();
    // Stores the state (the window does it itself when it closes).
    void save();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QMainWindow& m_window;
    QSplitter* m_splitter;
    platform::UserDefaults& m_preferences;
};

} // namespace shelvara
