/*
 * Draws a book as its cover alone. look() turns the selection state into a scale and an opacity,
 * and paint() sets both on the painter before the cover, the veil and the focus frame are drawn,
 * so these change together.
 */
#include "app/shell/books/BookCardCollectionViewCell.h"

#include <QPainter>

namespace shelvara {

BookCardCollectionViewCell::Look BookCardCollectionViewCell::look(const Book& book) const {
    if (!isSelectionEnabled)
        return {};
    return select(book) ? Look{1.1, 1.0} : Look{0.9, 0.5};
}

void BookCardCollectionViewCell::paint(QPainter& painter, const platform::CellContext& cell,
                                       const Book& book) const {
    const Look shown = look(book);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(shown.alpha);
    // A grown card must stay inside its cell, so the cover is laid out in a box a tenth smaller.
    const QRectF cellRect(cell.rect);
    const QRectF box = cellRect.adjusted(cellRect.width() * 0.05, cellRect.height() * 0.05,
                                         -cellRect.width() * 0.05, -cellRect.height() * 0.05);
    // The two moves make the box's centre the fixed point of the scaling. A cell 120 wide has a
    // box 108 wide, which in selection mode grows to 118.8 when selected and shrinks to 97.2 when
    // not.
    painter.translate(box.center());
    painter.scale(shown.scale, shown.scale);
    painter.translate(-box.center());
    const QRectF drawn = paintCover(painter, covers, book, box, coverSize, true);
    if (cell.highlighted || cell.hovered) {
        QColor veil(0, 0, 0, cell.highlighted ? 40 : 15);
        painter.fillRect(drawn, veil);
    }
    if (cell.focused) {
        painter.setPen(QPen(tint(), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(drawn.adjusted(-2, -2, 2, 2));
    }
    painter.restore();
}

} // namespace shelvara
