/*
 * Paints a progress ring in two passes over one rectangle: the full track first, then the coloured
 * arc on top of it. The colour and progress setters store the value exactly as given and schedule
 * a repaint; the progress is checked and capped only while painting, so progress() can return a
 * value outside 0 to 1.
 */
#include "app/details/PlainCircularProgressBar.h"

#include <QPainter>
#include <cmath>

namespace shelvara {

PlainCircularProgressBar::PlainCircularProgressBar(QWidget* parent)
    : QWidget(parent), m_color(QColor(142, 142, 147)), m_trackColor(QColor(142, 142, 147, 60)) {
    m_lineWidth = m_ringWidth;
    setAttribute(Qt::WA_TranslucentBackground);
}

void PlainCircularProgressBar::setColor(const std::optional<QColor>& color) {
    m_color = color;
    update();
}

void PlainCircularProgressBar::setProgress(double progress) {
    m_progress = progress;
    update();
}

void PlainCircularProgressBar::setTrackColor(const QColor& color) {
    m_trackColor = color;
    update();
}

QRectF PlainCircularProgressBar::ringRect(const QRectF& bounds) const {
    // The pen straddles its path, half inside and half outside. At width 5, a 44 by 44 view gives
    // a 39 by 39 ring.
    const double inset = m_ringWidth / 2;
    return bounds.adjusted(inset, inset, -inset, -inset);
}

void PlainCircularProgressBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF ring = ringRect(QRectF(rect()));
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(m_trackColor, m_lineWidth));
    painter.drawEllipse(ring);
    if (!m_color || !std::isfinite(m_progress) || m_progress <= 0)
        return;
    const double share = std::min(m_progress, 1.0);
    painter.setPen(QPen(*m_color, m_lineWidth, Qt::SolidLine, Qt::RoundCap));
    // Qt counts angles in sixteenths of a degree, counter-clockwise from three o'clock.
    const int start = 90 * 16;
    // Negative spans run clockwise in Qt: a share of 0.25 gives -1440, a quarter turn.
    const int span = -int(std::lround(share * 360 * 16));
    if (share >= 1)
        painter.drawEllipse(ring);
    else
        painter.drawArc(ring, start, span);
}

} // namespace shelvara
