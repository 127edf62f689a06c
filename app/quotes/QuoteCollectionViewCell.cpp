/*
 * Measures and paints one quote as a card in a list. heightForWidth and paint share titleFont and
 * textRect, so the text wraps when drawn as it did when measured. The renderer keeps no state of
 * its own between cells: what varies comes in with the cell context and the quote.
 */
#include "app/quotes/QuoteCollectionViewCell.h"

#include "app/shell/books/BookCellProtocol.h"
#include "app/shell/controls/ScaledFont.h"
#include "app/shell/controls/ViewHelpers.h"

#include <QFontMetrics>
#include <QPainter>

namespace shelvara {

namespace {
constexpr int barWidth = 4;   // the leading bar
constexpr int barInset = 14;  // between the card's edge and the bar
constexpr int textInsetX = 16; // between the bar (or the trailing edge) and the text
constexpr int textInsetY = 14;
} // namespace

QFont QuoteCollectionViewCell::titleFont() {
    return ScaledFont::preferred(ScaledFont::TextStyle::body);
}

QRect QuoteCollectionViewCell::textRect(const QRect& card) {
    // On a card 300 wide the text starts at 14 + 4 + 16 = 34 and ends 16 before the trailing edge,
    // which leaves 250.
    return card.adjusted(barInset + barWidth + textInsetX, textInsetY, -textInsetX, -textInsetY);
}

int QuoteCollectionViewCell::heightForWidth(int width, const Quote& item) const {
    // Only the width of this rectangle is used; the height of 1000 is arbitrary.
    const QRect text = textRect(QRect(0, 0, width, 1000));
    const QFontMetrics metrics(titleFont());
    const int textHeight =
        item.text().isEmpty()
            ? metrics.height()
            : metrics.boundingRect(QRect(0, 0, std::max(1, text.width()), 1000000), Qt::TextWordWrap, item.text())
                  .height();
    // The estimated height is also the minimum: a text 20 high needs 48 and gets 64, one 50 high
    // gets 78.
    return std::max(estimatedHeight, textHeight + 2 * textInsetY);
}

void QuoteCollectionViewCell::paint(QPainter& painter, const platform::CellContext& cell, const Quote& item) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(cell.rect).adjusted(0.5, 0.5, -0.5, -0.5);
    // The shadow comes first so that the card covers its inner part.
    ViewHelpers::paintShadow(painter, card, cornerRadius, 0.1f, 4, 1);
    QColor background = BookCellProtocol::secondaryGroupedBackground();
    // Highlight and drop target win over hovering, so the shades do not add up.
    if (cell.highlighted || cell.dropTarget)
        background = background.darker(108);
    else if (cell.hovered)
        background = background.darker(103);
    painter.setPen(Qt::NoPen);
    painter.setBrush(background);
    painter.drawRoundedRect(card, cornerRadius, cornerRadius);
    if (cell.focused || cell.dropTarget) {
        painter.setPen(QPen(BookCellProtocol::tint(), 2));
        painter.setBrush(Qt::NoBrush);
        // The pen is 2 wide and centred on its path; moving the path in by 1 keeps the ring within
        // the card, and the smaller radius keeps its corners parallel to the card's.
        painter.drawRoundedRect(card.adjusted(1, 1, -1, -1), cornerRadius - 1, cornerRadius - 1);
    }
    const QRectF line(card.left() + barInset, card.top() + textInsetY, barWidth,
                      std::max<qreal>(barWidth, card.height() - 2 * textInsetY));
    painter.setPen(Qt::NoPen);
    painter.setBrush(BookCellProtocol::tint());
    painter.drawRoundedRect(line, barWidth / 2.0, barWidth / 2.0);
    painter.setPen(BookCellProtocol::primaryText());
    painter.setFont(titleFont());
    // Uses the whole cell rectangle, not the card inset by half a pixel, to get the same text
    // width as heightForWidth.
    painter.drawText(textRect(cell.rect), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, item.text());
    painter.restore();
}

} // namespace shelvara
