/*
 * Hosts a root controller's view as its central widget and turns the window's showing and hiding
 * into that controller's appearance callbacks. The controller keeps ownership of the view, so the
 * view is taken out before the root is replaced or the window destroyed.
 */
#include "platform/ui/Window.h"

#include <QCloseEvent>
#include <QPalette>

namespace platform {

Window::Window(QWidget* parent) : QMainWindow(parent) {
    resize(1200, 800);
}

Window::~Window() {
    releaseRootView();
}

// QMainWindow would delete its central widget along with itself or when another is set. A view
// already moved to another parent is left alone.
void Window::releaseRootView() {
    if (m_root && m_root->isViewLoaded()) {
        QWidget* view = m_root->view();
        if (view->parentWidget() == this) {
            takeCentralWidget();
            view->hide();
            view->setParent(nullptr);
        }
    }
}

void Window::setRootViewController(std::shared_ptr<ViewController> controller) {
    if (m_root == controller)
        return;
    const bool shown = isVisible();
    if (m_root && shown) {
        m_root->beginAppearanceTransition(false, false);
        m_root->endAppearanceTransition();
    }
    releaseRootView();
    m_root = std::move(controller);
    if (m_root) {
        setCentralWidget(m_root->view());
        // A view that releaseRootView hid earlier stays hidden until it is shown explicitly.
        m_root->view()->show();
        if (shown) {
            m_root->beginAppearanceTransition(true, false);
            m_root->endAppearanceTransition();
        }
    }
}

void Window::makeKeyAndVisible() {
    show();
    raise();
    activateWindow();
}

void Window::setTintColor(const QColor& color) {
    m_tint = color;
    QPalette palette = this->palette();
    palette.setColor(QPalette::Highlight, color);
    palette.setColor(QPalette::Link, color);
    setPalette(palette);
}

void Window::closeEvent(QCloseEvent* event) {
    if (m_closeRequest && !m_closeRequest()) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

// Window systems can also send this on restoring a minimised window; a root that has already
// appeared ignores the repeat.
void Window::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (m_root) {
        m_root->beginAppearanceTransition(true, false);
        m_root->endAppearanceTransition();
    }
}

void Window::hideEvent(QHideEvent* event) {
    QMainWindow::hideEvent(event);
    if (m_root) {
        m_root->beginAppearanceTransition(false, false);
        m_root->endAppearanceTransition();
    }
}

} // namespace platform
