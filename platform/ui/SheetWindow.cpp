#include "platform/ui/SheetWindow.h"

#include "platform/ui/ViewController.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QVBoxLayout>

namespace platform {

SheetWindow::SheetWindow(QWidget* opener, const std::shared_ptr<ViewController>& controller)
    : QWidget(opener, Qt::Dialog), m_controller(controller) {
    setWindowModality(opener ? Qt::WindowModal : Qt::ApplicationModal);
    setAttribute(Qt::WA_DeleteOnClose, false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_content = controller->view();
    layout->addWidget(m_content);
    m_content->show();
    setWindowTitle(controller->title());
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
        sheet->setWindowModality(newOpener ? Qt::WindowModal : Qt::ApplicationModal);
        if (shown)
            sheet->show();
    }
}

void SheetWindow::closeEvent(QCloseEvent* event) {
    // Closing by the window manager is a request; the controller decides and takes the window down itself.
    event->ignore();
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
