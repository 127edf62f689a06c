/*
 * Paints one book row of the picker from left to right: background, cover, mark, then title and
 * authors in the space left between cover and mark. Nothing about a row is kept between calls, so
 * one object can serve the whole list; the covers and the picked state come from outside through
 * covers and isSelected.
 */
#include "app/shell/books/SelectableBookCollectionViewCell.h"

#include "app/shell/books/BookCellProtocol.h"
#include "app/shell/controls/ScaledFont.h"

#include <QPainter>

namespace shelvara {

// Falls back to the item's own title when the item holds no book or the book has no title, whereas
// paint() draws an empty title line in the latter case.
QString SelectableBookCollectionViewCell::accessibleText(const SelectableItem& item) const {
    const Book* book = item.associated<Book>();
    return book ? book->title.value_or(item.title) : item.title;
}

void SelectableBookCollectionViewCell::paint(QPainter& painter, const platform::CellContext& cell,
                                             const SelectableItem& item) const {
    const Book* book = item.associated<Book>();
    if (!book)
        return; // the pickers give books only
    const QRectF row(cell.rect);
    painter.save();
    if (cell.highlighted || cell.hovered)
        painter.fillRect(row, QColor(0, 0, 0, cell.highlighted ? 30 : 12));
    // The keyboard's current book, which Return chooses.
    if (cell.focused) {
        painter.setPen(QPen(cell.palette.color(QPalette::Highlight), 1));
        painter.drawRect(row.adjusted(0.5, 0.5, -0.5, -0.5));
    }
    // Centred vertically: in a row of 92 the cover of 66 leaves 13 above and below.
    const QRectF cover(row.left() + 16, row.center().y() - coverSize.height() / 2.0, coverSize.width(),
                       coverSize.height());
    BookCellProtocol::paintCover(painter, covers, *book, cover, coverSize, true);
    // An unset isSelected counts as not picked, so the row gets the grey circle.
    const bool picked = isSelected && isSelected(item);
    const QRectF mark(row.right() - 16 - 24, row.center().y() - 12, 24, 24);
    BookCellProtocol::paintIcon(painter,
                                picked ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle"),
                                mark, picked ? QColor(52, 199, 89) : QColor(142, 142, 147));
    const qreal left = cover.right() + 12;
    // In a row 400 wide starting at 0, the cover ends at 60, the text starts at 72 and the mark at
    // 360, which leaves 276 for the text.
    const qreal width = mark.left() - 12 - left;
    const QFont& titleFont = BookCellProtocol::font(15, QFont::DemiBold);
    const QFont& authorFont = BookCellProtocol::font(13);
    const QFontMetricsF titleMetrics(titleFont);
    const QFontMetricsF authorMetrics(authorFont);
    // The two lines are centred as one block, so the title starts half their joint height above
    // the middle.
    const qreal top = row.center().y() - (titleMetrics.height() + authorMetrics.height()) / 2;
    painter.setFont(titleFont);
    painter.setPen(BookCellProtocol::primaryText());
    painter.drawText(QRectF(left, top, width, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     titleMetrics.elidedText(book->title.value_or(QString()), Qt::ElideRight, width));
    painter.setFont(authorFont);
    painter.setPen(BookCellProtocol::secondaryText());
    painter.drawText(QRectF(left, top + titleMetrics.height(), width, authorMetrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     authorMetrics.elidedText(book->authors().value_or(QString()), Qt::ElideRight, width));
    painter.restore();
}

} // namespace shelvara
