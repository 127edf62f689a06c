#include "platform/ui/SheetWindow.h"

#include "platform/ui/SheetModality.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/WheelFocusGuard.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QVBoxLayout>

namespace platform {

SheetWindow::SheetWindow(QWidget* opener, const std::shared_ptr<ViewController>& controller)
    : QWidget(opener, Qt::Dialog), m_controller(controller) {
    applyModality(opener);
    setAttribute(Qt::WA_DeleteOnClose, false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_content = controller->view();
    layout->addWidget(m_content);
    m_content->show();
    setWindowTitle(controller->title());
    // Scrolling a sheet never changes a slider, a spin box or a choice the wheel passes over.
    WheelFocusGuard::install(this);
}

SheetWindow::~SheetWindow() {
    detachContent();
}

void SheetWindow::detachContent() {
    if (!m_content)
        return;
    if (m_content->parentWidget() == this) {
        m_content->hide();
        m_content->setParent(nullptr);
    }
    m_content = nullptr;
}

void SheetWindow::handOverStackedSheets(QWidget* newOpener) {
    const auto stacked = findChildren<SheetWindow*>(Qt::FindDirectChildrenOnly);
    for (auto* sheet : stacked) {
        const bool shown = sheet->isVisible();
        sheet->setParent(newOpener, sheet->windowFlags());
        sheet->applyModality(newOpener);
        if (shown)
            sheet->show();
    }
}

QWidget* SheetWindow::topmostOver(QWidget* window, const std::function<bool(const SheetWindow&)>& passOver) {
    QWidget* host = window;
    for (int depth = 0; host && depth < 64; ++depth) {
        SheetWindow* top = nullptr;
        for (auto* sheet : host->findChildren<SheetWindow*>(Qt::FindDirectChildrenOnly))
            if (sheet->isVisible() && !(passOver && passOver(*sheet)))
                top = sheet;
        if (!top)
            break;
        host = top;
    }
    return host;
}

void SheetWindow::applyModality(QWidget* opener) {
    // Over a window, the sheet keeps the window from taking input but for its menu bar and close button
    // (SheetModality); with no window under it, it holds the whole program.
    if (opener)
        SheetModality::cover(this);
    else
        setWindowModality(Qt::ApplicationModal);
}

void SheetWindow::closeEvent(QCloseEvent* event) {
    // Closing by the window manager is a request; the controller decides and takes the window down itself.
    event->ignore();
    // The window manager's request for a sheet under another one (an alert over it) waits for that one, as
    // under a modal window.
    if (event->spontaneous() && SheetModality::isCovered(this)) {
        QWidget* top = SheetModality::topmostOver(this);
        top->raise();
        top->activateWindow();
        return;
    }
    if (auto controller = m_controller.lock())
        controller->requestUserDismissal();
}

void SheetWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        if (auto controller = m_controller.lock())
            controller->requestUserDismissal();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace platform
