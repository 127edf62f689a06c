#pragma once
// The window of a presented controller: a dialog over its opener's window that hosts the controller's view
// and keeps the opener from taking input (but for its menu bar and close button, SheetModality). The close
// button and Esc ask the controller whether it may go; dismissing it is the controller's business. The hosted
// view is handed back, not deleted, when the window goes, and only then: its opener minimised, restored or
// made full screen carries it along. A sheet stays in front of its opener (SheetModality hands it the
// activation its opener is given). Controls in its scrolling areas take the wheel only once they have the
// focus (WheelFocusGuard).

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

namespace platform {

class ViewController;

class SheetWindow : public QWidget {
    Q_OBJECT
public:
    SheetWindow(QWidget* opener, const std::shared_ptr<ViewController>& controller);
    ~SheetWindow() override;

    // The controller the window hosts, while it exists.
    std::shared_ptr<ViewController> controller() const { return m_controller.lock(); }
    // Takes the hosted view out of the window (to the controller, unparented and hidden).
    void detachContent();
    // Moves the sheets stacked on this one onto the given window, keeping them shown.
    void handOverStackedSheets(QWidget* newOpener);
    // The topmost shown sheet stacked over the window (through sheets over sheets), or the window itself.
    // Sheets for which passOver answers true count as not shown (and so do the sheets over them).
    static QWidget* topmostOver(QWidget* window,
                                const std::function<bool(const SheetWindow&)>& passOver = {});

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void applyModality(QWidget* opener);

    std::weak_ptr<ViewController> m_controller;
    QPointer<QWidget> m_content;
};

} // namespace platform
