#pragma once
// Drives the real program from inside, for the tests that start it as a user would: loaded into it as a
// generic plugin of the toolkit (QT_QPA_GENERIC_PLUGINS), so the program itself carries no test hook. It
// takes the steps in SHELVARA_TEST_STEPS (one a line) in turn, each as soon as what it needs is on screen:
//   click:TEXT  an enabled button, else an action, else a list row whose whole text (as read out) is TEXT,
//               else a widget whose tooltip is TEXT, else a label showing TEXT (the click reaches the panel
//               around it)
//   click:TEXT#N  the Nth enabled button showing TEXT, in the order they are shown
//   tip:TEXT    the enabled widget whose tooltip is TEXT (a button showing only its icon), also where a
//               button or row elsewhere shows TEXT
//   key:KEYS    the action bound to KEYS (as "Ctrl+N") in a window shown
//   type:TEXT   TEXT typed into the widget that has the keyboard focus
//   type:PLACEHOLDER=TEXT  TEXT typed into the field that shows PLACEHOLDER while empty (its placeholderText
//               property), scrolled into view first
//   file:PATH   PATH chosen in the file dialog shown
//   see:TEXT    waits for a window, label or row showing TEXT
//   inview:TEXT waits for a row showing TEXT within the view of its list
//   focus:NAME  the keyboard focus given to the shown widget of that object name (as a click on it gives it)
//   thumb:NAME  the thumb of the vertical scroll bar of the shown widget of that object name dragged to the
//               bottom of its groove
//   close:TITLE the window of that title closed, as by its close button
//   wmclose:TITLE  the window of that title asked to close by the window system, as the window manager's
//               close button does (refused, as a user's click would be, while a modal window blocks it)
//   menu:MENU/ITEM  ITEM chosen from MENU of the main window's menu bar, by clicks through the window system
//   tryitem:MENU/ITEM  ITEM clicked in MENU of the main window's menu bar through the window system, enabled
//               or not (a disabled item takes the click and does nothing, as a user's); the menu is then
//               closed by Esc when it stays open
//   keys:KEYS   KEYS (as "Ctrl+Q") pressed in the active window, through the window system
//   keysin:TITLE|KEYS  KEYS pressed, through the window system, in the window of that title made the active
//               one first (as when the window manager gives a window under a sheet the keyboard)
//   probe:      a button added to the main window whose mnemonic is Alt+P (the program's own controls have
//               none); it writes "probe pressed" when it is pressed
//   tell:       writes "told: " and the shown windows, each by its title and its state ("normal",
//               "minimized", "maximized", "full screen"), in the order of their titles
//   wait:PATH   waits for the file PATH to exist (the test says it is ready)
//   marks:N     waits until the Pause key has reached the program N times in all (through the window system,
//               into any of its windows that takes keys): whatever the window system brought before the Nth
//               has been handled
//   popup:TITLE waits for the menu TITLE to be open; popup: waits for no menu to be open
//   state:TITLE=STATE  waits for the window of that title to be in that state ("normal", "minimized", ...)
//   has:PLACEHOLDER=TEXT  waits for a field that shows PLACEHOLDER while empty to hold TEXT
//   where:TEXT  writes "at: TEXT X Y", where on the screen the middle of the button, row, label or widget
//               with that tooltip showing TEXT is
//   hold:PATH   (the first step only) holds the start inside the making of the application object, which
//               loads the driver, saying "holding", until the file PATH exists
// and writes "steps done" (or "shown as the step gave up:", what is shown instead, then "step failed: STEP")
// on standard output, and "ending" once the main loop is over, and "threads left: NAMES" (the names of the
// process's threads besides the main one, in order, or none) once the program's main() is over, as its
// application object goes. When the file SHELVARA_TEST_SHOW names appears (a test gave up a wait on the
// program), it removes it and writes what is shown between "what the driver sees:" and "seen.".

#include <QElapsedTimer>
#include <QObject>
#include <QStringList>
#include <QTimer>

class ProgramDriver : public QObject {
    Q_OBJECT
public:
    explicit ProgramDriver(QStringList steps, QObject* parent = nullptr);
    ~ProgramDriver() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void next();
    bool take(const QString& step);
    void tellWhatIsShown();
    void answerAsked();

    QStringList m_steps;
    int m_marks = 0;
    quint64 m_lastMark = 0;
    QTimer m_timer;
    QElapsedTimer m_since;
    QString m_askedWhatIsShown;
    QTimer m_asked;
};
