#pragma once
// The window of a presented controller: a window-modal dialog over its opener's window that hosts the
// controller's view. The close button and Esc ask the controller whether it may go; dismissing it is the
// controller's business. The hosted view is handed back, not deleted, when the window goes.

#include <QPointer>
#include <QWidget>
#include <memory>

namespace platform {

class ViewController;

class SheetWindow : public QWidget {
    Q_OBJECT
public:
    SheetWindow(QWidget* opener, const std::shared_ptr<ViewController>& controller);
    ~SheetWindow() override;

    // Takes the hosted view out of the window (to the controller, unparented and hidden).
    void detachContent();
    // Moves the sheets stacked on this one onto the given window, keeping them shown.
    void handOverStackedSheets(QWidget* newOpener);

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::weak_ptr<ViewController> m_controller;
    QPointer<QWidget> m_content;
};

} // namespace platform
