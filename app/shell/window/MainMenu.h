#pragma once
// The menu bar of the main window: File (Settings…, Quit), Edit (the commands on the focused text field)
// and Window (Minimize, Maximize, Full Screen, in the Linux desktop's words). There is no Help menu. An
// item with a key shows it, and the item is that key's one binding in the window. Under a sheet, Quit and
// the Edit commands (on the sheet's fields) are the only usable items (SheetModality).

#include <QObject>
#include <functional>

class QAction;
class QMainWindow;

namespace shelvara {

class EditMenu;

class MainMenu : public QObject {
    Q_OBJECT
public:
    // Fills the window's menu bar (anything there before is removed); showSettings runs for Settings….
    MainMenu(QMainWindow& window, std::function<void()> showSettings);

    QAction* settingsAction() const { return m_settings; }
    QAction* quitAction() const { return m_quit; }
    EditMenu* editMenu() const { return m_edit; }
    QAction* minimizeAction() const { return m_minimize; }
    QAction* maximizeAction() const { return m_maximize; }
    QAction* fullScreenAction() const { return m_fullScreen; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The Window menu's check marks follow the window's state.
    void updateWindowItems();

    QMainWindow& m_window;
    QAction* m_settings = nullptr;
    QAction* m_quit = nullptr;
    EditMenu* m_edit = nullptr;
    QAction* m_minimize = nullptr;
    QAction* m_maximize = nullptr;
    QAction* m_fullScreen = nullptr;
};

} // namespace shelvara
