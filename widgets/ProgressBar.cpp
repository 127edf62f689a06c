/*
 * Paints a ring, an arc over it and, on request, a percentage. Arc and text both take their value
 * from fraction(), so they agree and share its limits. draw() works in the largest square centred
 * in the frame and paints the ring first, so that the arc covers it.
 */
#include "widgets/ProgressBar.h"

#include "widgets/WidgetText.h"

#include <QPainter>
#include <QPen>
#include <algorithm>
#include <cmath>

namespace shelvara {

double ProgressBar::fraction() const {
    if (maxValue == 0)
        return 0;
    // 5 of 20 gives 0.25 and 12 of 10 is cut to 1; a negative quotient, an overflow to infinity or
    // NaN gives 0.
    const double quotient = value / maxValue;
    if (!std::isfinite(quotient) || !(quotient > 0))
        return 0; // also turns -0 into 0, so that the text never reads "-0%"
    return std::min(quotient, 1.0);
}

QString ProgressBar::percentageText() const {
    return QString::asprintf("%.0f%%", fraction() * 100);
}

void ProgressBar::draw(QPainter& painter, const QRectF& frame, const QColor& foreground) const {
    const double diameter = std::min(frame.width(), frame.height());
    const QRectF circle(frame.center().x() - diameter / 2, frame.center().y() - diameter / 2, diameter,
                        diameter);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);

    QColor track = primaryColor;
    // Scales the colour's own alpha instead of replacing it: 0.5 becomes 0.15.
    track.setAlphaF(float(track.alphaF() * 0.3));
    QPen trackPen(track, lineWidth * 0.5, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    trackPen.setMiterLimit(10);
    painter.setPen(trackPen);
    painter.drawEllipse(circle);

    // At 0 only the track shows. The arc starts at 90 degrees, the top, and its negative span runs
    // clockwise: a part of 0.25 spans -1440 sixteenths, a quarter turn ending at three o'clock.
    if (const double part = fraction(); part > 0) {
        QPen arcPen(primaryColor, lineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        arcPen.setMiterLimit(10);
        painter.setPen(arcPen);
        // Qt counts angles counter-clockwise from three o'clock in sixteenths of a degree.
        painter.drawArc(circle, 90 * 16, -int(std::lround(part * 360 * 16)));
    }

    if (showPercentage) {
        WidgetText text{percentageText(), TextStyle::headline};
        text.maxLines = 1;
        text.minimumScaleFactor = 0.01;
        text.centered = true;
        // The arc's stroke reaches half a line width into the circle, so this inset leaves 1.5
        // line widths between it and the text area. A diameter of 60 with a line width of 5 leaves
        // 40.
        const QRectF inner = circle.adjusted(2 * lineWidth, 2 * lineWidth, -2 * lineWidth, -2 * lineWidth);
        const QSizeF size = text.size(inner.width(), inner.height());
        text.draw(painter,
                  QRectF(inner.left(), inner.center().y() - size.height() / 2, inner.width(), size.height()),
                  foreground);
    }
    painter.restore();
}

} // namespace shelvara
