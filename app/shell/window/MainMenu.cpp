#include "app/shell/window/MainMenu.h"

#include "app/shell/flow/KeyAction.h"
#include "app/shell/window/EditMenu.h"
#include "platform/core/Localized.h"
#include "platform/core/TerminationSignals.h"
#include "platform/ui/SheetModality.h"

#include <QApplication>
#include <QEvent>
#include <QMainWindow>
#include <QMenuBar>

namespace shelvara {

namespace {

QString text(const char* key) {
    return platform::Localized::string(QLatin1String(key));
}

} // namespace

MainMenu::MainMenu(QMainWindow& window, std::function<void()> showSettings)
    : QObject(&window), m_window(window) {
    QMenuBar* bar = window.menuBar();
    bar->clear();

    QMenu* file = bar->addMenu(text("MenuFile"));
    m_settings = file->addAction(text("MenuSettings"), this, [showSettings = std::move(showSettings)] {
        if (showSettings)
            showSettings();
    });
    // The key the screens offer for the settings; the menu item is its one binding.
    m_settings->setShortcut(keyCommand(KeyAction::settings, {}).keySequence());
    m_settings->setMenuRole(QAction::PreferencesRole);
    file->addSeparator();
    // The same end as when the process is asked to end, whatever shows and whatever work runs: sheets go as
    // with their close buttons, a dialog open over one is turned down, and work under way stops.
    m_quit = file->addAction(text("MenuQuit"), qApp, [] { platform::TerminationSignals::request(); });
    // The Linux desktops' key, whatever keyboard scheme the platform theme reports, from every window of the
    // program (a sheet's own keys aside); the item and its key stay usable under sheets.
    m_quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    m_quit->setShortcutContext(Qt::ApplicationShortcut);
    m_quit->setMenuRole(QAction::QuitRole);
    platform::SheetModality::keepUsable(m_quit);

    m_edit = new EditMenu(bar->addMenu(text("MenuEdit")));

    QMenu* windowMenu = bar->addMenu(text("MenuWindow"));
    m_minimize = windowMenu->addAction(text("MenuMinimize"), &window, &QWidget::showMinimized);
    m_minimize->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_M));
    m_maximize = windowMenu->addAction(text("MenuMaximize"), this, [this] {
        m_window.setWindowState(m_window.windowState() ^ Qt::WindowMaximized);
    });
    m_maximize->setCheckable(true);
    m_fullScreen = windowMenu->addAction(text("MenuFullScreen"), this, [this] {
        m_window.setWindowState(m_window.windowState() ^ Qt::WindowFullScreen);
    });
    m_fullScreen->setCheckable(true);
    m_fullScreen->setShortcut(QKeySequence(Qt::Key_F11));
    // There is no Help menu.

    window.installEventFilter(this);
    updateWindowItems();
}

bool MainMenu::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &m_window && event->type() == QEvent::WindowStateChange)
        updateWindowItems();
    return QObject::eventFilter(watched, event);
}

void MainMenu::updateWindowItems() {
    const Qt::WindowStates state = m_window.windowState();
    m_maximize->setChecked(state.testFlag(Qt::WindowMaximized));
    // A full-screen window is neither maximised nor normal to the user; it leaves full screen first.
    m_maximize->setEnabled(!state.testFlag(Qt::WindowFullScreen));
    m_fullScreen->setChecked(state.testFlag(Qt::WindowFullScreen));
}

} // namespace shelvara
