#include "platform/ui/SheetModality.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QMenuBar>
#include <QPointer>
#include <QShortcut>
#include <QWidget>

namespace platform {

namespace {

const char* const coversProperty = "platformCoversOpener";
const char* const usableProperty = "platformUsableWhenCovered";

// The input a window under a modal dialog does not take. Leave events pass, so that what shows a hover lets
// it go.
bool isInput(QEvent::Type type) {
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::ContextMenu:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::Enter:
    case QEvent::HoverEnter:
    case QEvent::HoverMove:
    case QEvent::ToolTip:
    case QEvent::WhatsThis:
    case QEvent::InputMethod:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
        return true;
    default:
        return false;
    }
}

// What the toolkit makes of the pointer's moves, which it sends on as events of its own.
bool isMadeOfPointing(QEvent::Type type) {
    return type == QEvent::Enter || type == QEvent::HoverEnter || type == QEvent::HoverMove ||
           type == QEvent::ToolTip || type == QEvent::WhatsThis;
}

// The shown covering window over the window, through the windows that cover it in turn.
QWidget* topmostCover(QWidget* window) {
    for (int depth = 0; depth < 64; ++depth) {
        QWidget* top = nullptr;
        for (QObject* child : window->children())
            if (child->isWidgetType()) {
                auto* widget = static_cast<QWidget*>(child);
                if (widget->isWindow() && widget->isVisible() && widget->property(coversProperty).toBool())
                    top = widget;
            }
        if (!top)
            break;
        window = top;
    }
    return window;
}

// The window a widget belongs to: a menu's is the window of what opened it.
QWidget* ownWindow(QWidget* widget) {
    QWidget* window = widget->window();
    for (int depth = 0; depth < 16 && window->windowFlags().testFlag(Qt::Popup) && window->parentWidget();
         ++depth)
        window = window->parentWidget()->window();
    return window;
}

bool insideMenuBar(const QWidget* widget, const QWidget* window) {
    for (; widget && widget != window; widget = widget->parentWidget())
        if (qobject_cast<const QMenuBar*>(widget))
            return true;
    return false;
}

} // namespace

SheetModality::SheetModality(QObject* parent) : QObject(parent) {}

void SheetModality::cover(QWidget* window) {
    static QPointer<SheetModality> installed;
    QCoreApplication* application = QCoreApplication::instance();
    if (!installed && application) {
        installed = new SheetModality(application);
        application->installEventFilter(installed);
    }
    window->setWindowModality(Qt::NonModal);
    window->setProperty(coversProperty, true);
}

bool SheetModality::isCovered(const QWidget* window) {
    if (!window)
        return false;
    for (const QObject* child : window->children())
        if (child->isWidgetType()) {
            const auto* widget = static_cast<const QWidget*>(child);
            if (widget->isWindow() && widget->isVisible() && widget->property(coversProperty).toBool())
                return true;
        }
    return false;
}

void SheetModality::keepUsable(QAction* action) {
    action->setProperty(usableProperty, true);
}

bool SheetModality::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type == QEvent::Shortcut) {
        // A key bound to an item of a covered window (or to a shortcut of one) does nothing, unless the item
        // stays usable.
        if (auto* action = qobject_cast<QAction*>(watched)) {
            if (action->property(usableProperty).toBool())
                return false;
            for (QObject* owner : action->associatedObjects())
                if (owner->isWidgetType() && isCovered(ownWindow(static_cast<QWidget*>(owner))))
                    return true;
            return false;
        }
        if (auto* shortcut = qobject_cast<QShortcut*>(watched)) {
            const auto* owner = qobject_cast<const QWidget*>(shortcut->parent());
            return owner && isCovered(owner->window());
        }
        return false;
    }
    // As the toolkit's own modality does, only what comes from the window system (a user's input, and the
    // hovers and tooltips the toolkit makes of it) is held back; input a program sends itself goes where it
    // is sent.
    if (!isInput(type) || !watched->isWidgetType() || (!event->spontaneous() && !isMadeOfPointing(type)))
        return false;
    auto* widget = static_cast<QWidget*>(watched);
    QWidget* window = widget->window();
    if (!isCovered(window) || insideMenuBar(widget, window))
        return false;
    if (type == QEvent::MouseButtonPress) {
        // As under a modal dialog: the click goes nowhere, and the sheet comes to the front.
        QWidget* top = topmostCover(window);
        top->raise();
        top->activateWindow();
    }
    return true;
}

} // namespace platform
