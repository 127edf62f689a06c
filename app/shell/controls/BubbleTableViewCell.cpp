/*
 * Measures and paints a bubble with the same helpers: bubbleRect, textRect and titleFont. The
 * height that heightForWidth reports therefore fits what paint draws, and an inset or font changed
 * in only one of them would clip the text or leave a gap. The cell keeps no state between calls.
 */
#include "app/shell/controls/BubbleTableViewCell.h"

#include "app/shell/controls/ScaledFont.h"
#include "kit/model/Colors.h"

#include <QFontMetrics>
#include <QPainter>

namespace shelvara {

QFont BubbleTableViewCell::titleFont() {
    return ScaledFont::preferred(ScaledFont::TextStyle::callout);
}

QRect BubbleTableViewCell::bubbleRect(const QRect& row) {
    return row.adjusted(sideInset, rowGap, -sideInset, -rowGap);
}

// The left side also leaves room for the mark: a row 300 wide gives a bubble of 268 and, after 22
// on the left and 14 on the right, a text width of 232.
QRect BubbleTableViewCell::textRect(const QRect& bubble) {
    return bubble.adjusted(textInsetX + lineWidth + 4, textInsetY, -textInsetX, -textInsetY);
}

QColor BubbleTableViewCell::bubbleColor() {
    return Colors::currentAppearance() == Colors::Appearance::dark ? QColor(44, 44, 46)
                                                                   : QColor(242, 242, 247);
}

int BubbleTableViewCell::heightForWidth(int width, const Quote& item) const {
    // Only the width of this rectangle is used; its height is arbitrary.
    const QRect text = textRect(bubbleRect(QRect(0, 0, width, 1000)));
    const QFontMetrics metrics(titleFont());
    // An empty text still gets the height of one line.
    const int textHeight = item.text().isEmpty()
                               ? metrics.height()
                               : metrics
                                     .boundingRect(QRect(0, 0, std::max(1, text.width()), 1000000),
                                                   Qt::TextWordWrap, item.text())
                                     .height();
    return textHeight + 2 * textInsetY + 2 * rowGap;
}

void BubbleTableViewCell::paint(QPainter& painter, const platform::CellContext& cell,
                                const Quote& item) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect bubble = bubbleRect(cell.rect);
    QColor fill = bubbleColor();
    if (cell.highlighted)
        fill = fill.darker(108);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(bubble, bubbleCornerRadius, bubbleCornerRadius);
    if (cell.focused) {
        // Moving the ring in by half the pen width keeps the whole stroke inside the bubble.
        painter.setPen(QPen(cell.palette.color(QPalette::Highlight), 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(bubble).adjusted(0.75, 0.75, -0.75, -0.75), bubbleCornerRadius,
                                bubbleCornerRadius);
    }
    const QRectF line(bubble.left() + textInsetX - 2, bubble.top() + textInsetY, lineWidth,
                      std::max(lineWidth, bubble.height() - 2 * textInsetY));
    painter.setPen(Qt::NoPen);
    painter.setBrush(Colors::defaultTintColor());
    painter.drawRoundedRect(line, lineWidth / 2.0, lineWidth / 2.0);
    // The text is drawn with the pen, which was switched off for the mark.
    painter.setPen(Colors::label());
    painter.setFont(titleFont());
    painter.drawText(textRect(bubble), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, item.text());
    painter.restore();
}

} // namespace shelvara
