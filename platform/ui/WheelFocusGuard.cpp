#include "platform/ui/WheelFocusGuard.h"

#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QChildEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QScrollBar>
#include <QWheelEvent>

namespace platform {

namespace {

// The wheel must not hand such a control the focus (and with it the wheel).
void holdFocus(QWidget* control) {
    if (control->focusPolicy() == Qt::WheelFocus)
        control->setFocusPolicy(Qt::StrongFocus);
}

} // namespace

WheelFocusGuard::WheelFocusGuard(QWidget* window) : QObject(window), m_window(window) {
    setObjectName(QStringLiteral("wheelFocusGuard"));
}

void WheelFocusGuard::install(QWidget* window) {
    if (!window || window->findChild<WheelFocusGuard*>(QString(), Qt::FindDirectChildrenOnly))
        return;
    auto* guard = new WheelFocusGuard(window);
    guard->watch(window);
}

bool WheelFocusGuard::guards(const QWidget* widget) {
    if (!widget)
        return false;
    if (qobject_cast<const QAbstractSlider*>(widget))
        return !qobject_cast<const QScrollBar*>(widget);
    return qobject_cast<const QAbstractSpinBox*>(widget) || qobject_cast<const QComboBox*>(widget);
}

void WheelFocusGuard::watch(QWidget* widget) {
    // Windows of their own (sheets stacked on this one, popups) guard themselves or are left alone.
    if (widget != m_window && widget->isWindow())
        return;
    widget->installEventFilter(this);
    // A widget made now is only being built: it is sorted out when it is polished, before it shows.
    if (widget->testAttribute(Qt::WA_WState_Polished) && guards(widget))
        holdFocus(widget);
    for (QObject* child : widget->children())
        if (child->isWidgetType())
            watch(static_cast<QWidget*>(child));
}

bool WheelFocusGuard::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::ChildAdded:
        if (QObject* child = static_cast<QChildEvent*>(event)->child(); child && child->isWidgetType())
            watch(static_cast<QWidget*>(child));
        break;
    case QEvent::Polish:
        if (auto* widget = qobject_cast<QWidget*>(watched); widget && guards(widget))
            holdFocus(widget);
        break;
    case QEvent::Wheel:
        if (auto* widget = qobject_cast<QWidget*>(watched))
            return divert(widget, static_cast<QWheelEvent*>(event));
        break;
    default:
        break;
    }
    return false;
}

bool WheelFocusGuard::divert(QWidget* receiver, QWheelEvent* wheel) {
    if (receiver->window() != m_window)
        return false;
    // The control the wheel is over: the receiver or the control it is part of (a spin box's text field).
    QWidget* control = receiver;
    while (control && control != m_window && !guards(control))
        control = control->parentWidget();
    if (!control || control == m_window || control->hasFocus())
        return false;
    QAbstractScrollArea* area = nullptr;
    for (QWidget* above = control->parentWidget(); above && above != m_window && !area;
         above = above->parentWidget())
        area = qobject_cast<QAbstractScrollArea*>(above);
    if (!area)
        return false;
    QWidget* viewport = area->viewport();
    QWheelEvent scroll(viewport->mapFromGlobal(wheel->globalPosition()), wheel->globalPosition(),
                       wheel->pixelDelta(), wheel->angleDelta(), wheel->buttons(), wheel->modifiers(),
                       wheel->phase(), wheel->inverted(), wheel->source(), wheel->pointingDevice());
    QCoreApplication::sendEvent(viewport, &scroll);
    wheel->accept();
    return true;
}

} // namespace platform
