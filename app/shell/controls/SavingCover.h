#pragma once
// What a screen shows while its save waits on the library (another program may hold the write lock for many
// seconds): its content is off and covered (no click, key or drop reaches it), its bar buttons, back button
// and key commands are off, its sheet stays open (Esc and the window's close button are refused), and after
// a short moment a spinner with "Saving…" shows over it, so that a save that ends at once does not flicker.
// A screen in a column of a split view that is a sheet or a tab (the settings) holds the other columns too:
// their content, bar buttons and key commands are off as well.
// Ending the wait gives back what it took: the controls that were enabled, the keyboard focus, the buttons
// and the sheet's setting.

#include <QList>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <utility>
#include <vector>

class QAction;

namespace platform {
class BarButtonItem;
class ViewController;
} // namespace platform

namespace shelvara {

class SavingCover : public QWidget {
    Q_OBJECT
public:
    // How long a save may take before the busy sign shows.
    static constexpr int signDelayMilliseconds = 250;

    // Puts the cover over the controller's view, or takes it away; a second start, or an end without a
    // start, does nothing.
    static void setSaving(platform::ViewController& controller, bool saving);
    // The cover over the controller's view while a save waits; null otherwise.
    static SavingCover* of(platform::ViewController& controller);

    // A screen that goes while it saves gives back what is not its own (its navigation's bar, its sheet's
    // setting).
    ~SavingCover() override;

    // Whether the spinner and its text show (the short moment has passed).
    bool isSignShown() const { return m_panel->isVisible(); }
    QString text() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    // Tab stays on the cover: the content under it takes no keyboard focus.
    bool focusNextPrevChild(bool next) override;

private:
    SavingCover(platform::ViewController& controller, QWidget* view);
    void begin();
    // Turns off the controller's bar buttons and key commands, to be given back at the end.
    void takeCommands(platform::ViewController& controller);
    // Gives back what begin took; the keyboard focus too unless the screen is going.
    void end(bool restoreFocus);
    void showSign();
    void fit();

    std::weak_ptr<platform::ViewController> m_controller;
    QWidget* m_view;
    QWidget* m_panel = nullptr;
    QTimer m_delay;
    QList<QPointer<QWidget>> m_disabled;
    QPointer<QWidget> m_focus;
    std::vector<std::pair<std::weak_ptr<platform::BarButtonItem>, bool>> m_items;
    QList<QPointer<QAction>> m_actions;
    QPointer<QWidget> m_bar;
    bool m_active = false;
    std::weak_ptr<platform::ViewController> m_sheet;
    bool m_sheetWasModal = false;
};

} // namespace shelvara
