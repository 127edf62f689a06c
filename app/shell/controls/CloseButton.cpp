/*
 * Draws the icon into an image of its own and centres that in the button. The cross is made by
 * erasing pixels, which on the widget itself would also erase what lies behind the icon.
 */
#include "app/shell/controls/CloseButton.h"

#include "app/shell/controls/TagView.h"

#include <QPainter>
#include <QPainterPath>

namespace shelvara {

CloseButton::CloseButton(QWidget* parent) : QAbstractButton(parent) {
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(QStringLiteral("Remove"));
}

void CloseButton::setLineColor(const QColor& color) {
    m_lineColor = color;
    update();
}

void CloseButton::setIconSide(double side) {
    m_iconSide = side;
    update();
}

QImage CloseButton::iconImage(double side, const QColor& color, qreal scale) {
    // Rounded up so that no edge is cut: side 12.5 at scale 1.5 gives 19 pixels. At least one
    // pixel avoids a null image.
    const int pixels = std::max(1, static_cast<int>(std::ceil(side * scale)));
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // Set before the painter is opened, so the drawing below can use unscaled units.
    image.setDevicePixelRatio(scale);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(QRectF(0, 0, side, side));
    // In this mode the pen's colour does not matter, only where it draws.
    painter.setCompositionMode(QPainter::CompositionMode_Clear);
    painter.setPen(QPen(Qt::black, std::max(1.0, side * 0.12), Qt::SolidLine, Qt::RoundCap));
    const double inset = side * 0.32;
    painter.drawLine(QPointF(inset, inset), QPointF(side - inset, side - inset));
    painter.drawLine(QPointF(side - inset, inset), QPointF(inset, side - inset));
    return image;
}

void CloseButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QImage icon = iconImage(m_iconSide, m_lineColor, devicePixelRatioF());
    const QPointF origin((width() - m_iconSide) / 2.0, (height() - m_iconSide) / 2.0);
    painter.drawImage(origin, icon);
}

} // namespace shelvara
