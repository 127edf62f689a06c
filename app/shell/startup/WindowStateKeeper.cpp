/*
 * Puts the window back where it was at the start and records its placement at the end. The
 * constructor only installs an event filter on the window; restore() has to be called separately,
 * while save() also runs from the filter when a close event arrives. Geometry is handled before
 * the sidebar, because the sidebar's limit depends on the window's resulting width.
 */
#include "app/shell/startup/WindowStateKeeper.h"

#include "platform/core/UserDefaults.h"

#include <QEvent>
#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>
#include <QSplitter>
#include <algorithm>

namespace shelvara {

namespace {

// A sidebar width beyond this is not a width a person chose.
constexpr int largestSidebarWidth = 2000;

} // namespace

const QString WindowStateKeeper::geometryKey = QStringLiteral("MainWindowGeometry");
const QString WindowStateKeeper::sidebarWidthKey = QStringLiteral("MainWindowSidebarWidth");

QSize WindowStateKeeper::defaultSize(const QSize& available) {
    // On a free area of 1280 x 800 this gives 1152 x 720; on 1920 x 1080 the preferred 1200 x 800
    // fits as it is.
    return QSize(std::min(preferredSize.width(), available.width() * 9 / 10),
                 std::min(preferredSize.height(), available.height() * 9 / 10));
}

WindowStateKeeper::WindowStateKeeper(QMainWindow& window, QSplitter* splitter,
                                     platform::UserDefaults& preferences)
    : QObject(&window), m_window(window), m_splitter(splitter), m_preferences(preferences) {
    window.installEventFilter(this);
}

void WindowStateKeeper::restore() {
    const auto geometry = m_preferences.data(geometryKey);
    if (!geometry || !m_window.restoreGeometry(*geometry)) {
        const QScreen* screen = m_window.screen() ? m_window.screen() : QGuiApplication::primaryScreen();
        const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 1280, 800);
        QRect frame(QPoint(0, 0), defaultSize(available.size()).expandedTo(m_window.minimumSizeHint()));
        frame.moveCenter(available.center());
        m_window.setGeometry(frame);
    }
    const auto width = m_preferences.integer(sidebarWidthKey);
    if (m_splitter && width && *width > 0 && *width <= largestSidebarWidth && m_splitter->count() == 2) {
        // The content keeps at least half of the window.
        const int sidebar = std::min(int(*width), std::max(1, m_window.width() / 2));
        // A stored width of 700 in a window 1000 wide gives 500 and 500.
        m_splitter->setSizes({sidebar, std::max(1, m_window.width() - sidebar)});
    }
}

void WindowStateKeeper::save() {
    m_preferences.set(geometryKey, m_window.saveGeometry());
    // A collapsed sidebar has size 0; skipping it keeps the last usable width stored.
    if (m_splitter && m_splitter->count() == 2 && m_splitter->sizes().value(0) > 0)
        m_preferences.set(sidebarWidthKey, qint64(m_splitter->sizes().value(0)));
}

bool WindowStateKeeper::eventFilter(QObject* watched, QEvent* event) {
    // The filter runs before the window handles the event, so the geometry is read while the
    // window still stands.
    if (watched == &m_window && event->type() == QEvent::Close)
        save();
    return QObject::eventFilter(watched, event);
}

} // namespace shelvara
