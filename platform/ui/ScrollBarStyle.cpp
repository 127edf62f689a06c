#include "platform/ui/ScrollBarStyle.h"

#include <QPainter>
#include <QStyleOptionSlider>
#include <algorithm>

namespace platform {

ScrollBarStyle::ScrollBarStyle(QStyle* base) : QProxyStyle(base) {}

void ScrollBarStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                        QPainter* painter, const QWidget* widget) const {
    const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
    if (control != CC_ScrollBar || !bar) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    // The arrow buttons as the desktop style draws them.
    QStyleOptionSlider arrows = *bar;
    arrows.subControls = bar->subControls & (SC_ScrollBarAddLine | SC_ScrollBarSubLine);
    if (arrows.subControls != SC_None)
        QProxyStyle::drawComplexControl(control, &arrows, painter, widget);

    painter->save();
    if (bar->subControls & SC_ScrollBarGroove)
        painter->fillRect(subControlRect(control, bar, SC_ScrollBarGroove, widget),
                          bar->palette.color(QPalette::Window));
    const QRect handle = subControlRect(control, bar, SC_ScrollBarSlider, widget);
    if ((bar->subControls & SC_ScrollBarSlider) && handle.isValid() && bar->maximum > bar->minimum) {
        // The text colour, faint: dark on a light palette, light on a dark one; stronger under the pointer
        // or while dragged, fainter on a bar that takes no input.
        QColor ink = bar->palette.color(QPalette::WindowText);
        const bool active = (bar->activeSubControls & SC_ScrollBarSlider) || (bar->state & State_Sunken);
        ink.setAlphaF(!(bar->state & State_Enabled) ? 0.2 : active ? 0.55 : 0.4);
        const QRectF shape = QRectF(handle).adjusted(2, 2, -2, -2);
        const qreal radius = std::min(shape.width(), shape.height()) / 2;
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(ink);
        painter->drawRoundedRect(shape, radius, radius);
    }
    painter->restore();
}

} // namespace platform
