/*
 * Draws its source widget scaled about the centre, as a picture, without touching the widget's
 * layout or geometry. setScale() announces new bounds and asks for a redraw, and draw() then
 * paints at the stored scale.
 */
#include "app/statistics/PressScaleEffect.h"

#include <QPainter>
#include <algorithm>

namespace shelvara {

PressScaleEffect::PressScaleEffect(QObject* parent) : QGraphicsEffect(parent) {}

void PressScaleEffect::setScale(double scale) {
    if (scale == m_scale)
        return;
    m_scale = scale;
    updateBoundingRect();
    update();
}

QRectF PressScaleEffect::boundingRectFor(const QRectF& rect) const {
    // The bounds grow with an overshoot but never shrink below the source: at 1.05, a width of 200
    // becomes 210, and at 0.9 it stays 200.
    const double grown = std::max(1.0, m_scale);
    const QPointF centre = rect.center();
    const QSizeF size = rect.size() * grown;
    return QRectF(centre.x() - size.width() / 2, centre.y() - size.height() / 2, size.width(), size.height());
}

void PressScaleEffect::draw(QPainter* painter) {
    if (m_scale == 1) {
        drawSource(painter);
        return;
    }
    QPoint offset;
    const QPixmap picture = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
    const QPointF centre = sourceBoundingRect(Qt::LogicalCoordinates).center();
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    // Moving the centre to the origin before scaling, and back afterwards, keeps it in place.
    painter->translate(centre);
    painter->scale(m_scale, m_scale);
    painter->translate(-centre);
    painter->drawPixmap(offset, picture);
    painter->restore();
}

} // namespace shelvara
