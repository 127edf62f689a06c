/*
 * Fills a rounded rectangle with the panel's own colour or the palette's base colour. The fallback
 * is looked up at each paint, so a panel without its own colour follows the palette.
 */
#include "app/shell/controls/RoundedPanel.h"

#include <QPainter>
#include <QPainterPath>

namespace shelvara {

RoundedPanel::RoundedPanel(double cornerRadius, bool topCornersOnly, QWidget* parent)
    : QWidget(parent), m_cornerRadius(cornerRadius), m_topCornersOnly(topCornersOnly) {}

void RoundedPanel::setFillColor(const std::optional<QColor>& color) {
    m_fill = color;
    update();
}

QColor RoundedPanel::fillColor() const {
    return m_fill.value_or(palette().color(QPalette::Base));
}

void RoundedPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(rect());
    QPainterPath path;
    if (m_topCornersOnly) {
        // Rounded at the top, square at the bottom: the rounded rectangle with its lower half filled in.
        path.addRoundedRect(bounds, m_cornerRadius, m_cornerRadius);
        // With height 200 and radius 16 this covers 16 to 200; the minimum keeps the height from
        // going negative in a panel shorter than the radius.
        path.addRect(bounds.adjusted(0, std::min(bounds.height(), m_cornerRadius), 0, 0));
        // The two shapes overlap, and the default odd-even rule would leave the overlap unfilled.
        path.setFillRule(Qt::WindingFill);
    } else {
        path.addRoundedRect(bounds, m_cornerRadius, m_cornerRadius);
    }
    painter.fillPath(path, fillColor());
}

} // namespace shelvara
