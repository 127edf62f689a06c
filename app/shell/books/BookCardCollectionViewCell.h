#pragma once
// The cell of the two card layouts: the book's cover and nothing else, with a light shadow once it is
// loaded. In selection mode an unselected card shrinks to 0.9 and fades to half, a selected one grows to
// 1.1; outside selection mode every card is drawn as it is.

#include "app/shell/books/BookCellProtocol.h"

namespace shelvara {

class BookCardCollectionViewCell : public BookCellProtocol {
public:
    explicit BookCardCollectionViewCell(QSize coverSize = QSize(120, 180)) : coverSize(coverSize) {}

    // The size the cover is asked for (the layout's item size).
    QSize coverSize;

    QString reuseIdentifier() const override { return QStringLiteral("BookCardCollectionViewCell"); }
    void paint(QPainter& painter, const platform::CellContext& cell, const Book& book) const override;

    struct Look {
        double scale = 1;
        double alpha = 1;
    };
    // The scale and opacity of the card for the selection state.
    Look look(const Book& book) const;
};

} // namespace shelvara
