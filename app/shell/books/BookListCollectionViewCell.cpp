/*
 * Paints one row of the plain list: a tint for hover or highlight, the selection mark, two lines
 * of text, the hairline and a focus frame. The variable `left` carries the start of the free space
 * along, so the mark shifts both the text and the hairline.
 */
#include "app/shell/books/BookListCollectionViewCell.h"

#include "app/shell/controls/ScaledFont.h"

#include <QPainter>

namespace shelvara {

void BookListCollectionViewCell::paint(QPainter& painter, const platform::CellContext& cell,
                                       const Book& book) const {
    const QRectF row(cell.rect);
    painter.save();
    if (cell.highlighted || cell.hovered)
        painter.fillRect(row, QColor(0, 0, 0, cell.highlighted ? 30 : 12));
    qreal left = row.left() + 4;
    if (isSelectionEnabled) {
        paintSelectionMark(painter, QRectF(left, row.center().y() - 12, 24, 24), select(book));
        // The mark takes 24 and leaves a gap of 12. In a row 320 wide that starts at 0, the text
        // then begins at 40 and has 316 - 40 = 276 to fill before it is elided.
        left += 36;
    }
    const QFont& titleFont = BookCellProtocol::font(15, QFont::DemiBold);
    const QFont& authorFont = BookCellProtocol::font(13);
    const QFontMetricsF titleMetrics(titleFont);
    const QFontMetricsF authorMetrics(authorFont);
    const qreal width = row.right() - 4 - left;
    const qreal top = row.center().y() - (titleMetrics.height() + authorMetrics.height()) / 2;
    painter.setFont(titleFont);
    painter.setPen(primaryText());
    painter.drawText(QRectF(left, top, width, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     titleMetrics.elidedText(book.title.value_or(QString()), Qt::ElideRight, width));
    painter.setFont(authorFont);
    painter.setPen(secondaryText());
    painter.drawText(QRectF(left, top + titleMetrics.height(), width, authorMetrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     authorMetrics.elidedText(book.authors().value_or(QString()), Qt::ElideRight, width));
    QColor line = secondaryText();
    line.setAlpha(60);
    painter.fillRect(QRectF(left, row.bottom() - 0.5, row.right() - left, 0.5), line);
    if (cell.focused) {
        // The pen is 2 wide and centred on the rectangle's edge, so the inset of 1 keeps the frame
        // inside the row.
        painter.setPen(QPen(tint(), 2));
        painter.drawRect(row.adjusted(1, 1, -1, -1));
    }
    painter.restore();
}

} // namespace shelvara
