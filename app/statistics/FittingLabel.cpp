/*
 * Draws the text itself instead of leaving it to QLabel: it picks a font for the current width,
 * elides what still does not fit and paints with the palette's foreground colour.
 */
#include "app/statistics/FittingLabel.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace shelvara {

FittingLabel::FittingLabel(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

QFont FittingLabel::fittedFont(double width) const {
    QFont fitted = font();
    const double needed = QFontMetricsF(fitted).horizontalAdvance(text());
    // Empty text needs no width and must not reach the division below.
    if (needed <= width || needed <= 0)
        return fitted;
    // Text 200 wide at 20 pixels gets 15 pixels in a width of 150. In a width of 60 the factor
    // stops at 0.5, and the text is elided at 10 pixels.
    const double factor = std::max(minimumScaleFactor, std::max(0.0, width) / needed);
    if (fitted.pixelSize() > 0)
        fitted.setPixelSize(std::max(1, int(std::floor(fitted.pixelSize() * factor))));
    else
        fitted.setPointSizeF(std::max(1.0, fitted.pointSizeF() * factor));
    return fitted;
}

QSize FittingLabel::minimumSizeHint() const {
    return QSize(0, sizeHint().height());
}

void FittingLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRectF box = contentsRect();
    const QFont fitted = fittedFont(box.width());
    painter.setFont(fitted);
    painter.setPen(palette().color(foregroundRole()));
    const QString shown =
        QFontMetricsF(fitted).elidedText(text(), Qt::ElideRight, box.width(), Qt::TextSingleLine);
    painter.drawText(box, int(alignment()) | Qt::TextSingleLine, shown);
}

} // namespace shelvara
