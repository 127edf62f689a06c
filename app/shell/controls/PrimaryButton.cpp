/*
 * Paints the whole button itself instead of leaving it to the widget style: the rounded fill, then
 * the focus outline, then the title on top.
 */
#include "app/shell/controls/PrimaryButton.h"

#include "app/shell/controls/ScaledFont.h"
#include "kit/model/Colors.h"

#include <QPainter>
#include <QPainterPath>

namespace shelvara {

PrimaryButton::PrimaryButton(QWidget* parent) : QPushButton(parent), m_tint(Colors::defaultTintColor()) {
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(44);
    applyStyle();
}

void PrimaryButton::applyStyle() {
    setFont(ScaledFont::preferred(ScaledFont::TextStyle::callout));
}

void PrimaryButton::setTintColor(const QColor& color) {
    m_tint = color;
    update();
}

void PrimaryButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), cornerRadius(), cornerRadius());
    QColor fill = m_tint;
    // Disabled is tested before pressed, so a disabled button is drawn at 40% opacity and not
    // darkened.
    if (!isEnabled())
        fill.setAlphaF(0.4);
    else if (isDown())
        fill = fill.darker(120);
    painter.fillPath(path, fill);
    if (hasFocus()) {
        painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
        painter.drawPath(path);
    }
    painter.setPen(Qt::white);
    painter.setFont(font());
    QString shown = text();
    // The title is drawn without mnemonic handling, so an escaped ampersand has to be folded by
    // hand: "A && B" shows as "A & B".
    shown.replace(QStringLiteral("&&"), QStringLiteral("&"));
    painter.drawText(rect().adjusted(12, 0, -12, 0), Qt::AlignCenter | Qt::TextSingleLine,
                     fontMetrics().elidedText(shown, Qt::ElideRight, width() - 24));
}

} // namespace shelvara
