#pragma once
// The cell of the list layout: a plain row with the title and the authors over a hairline, and a selection
// mark at its start while the list is in selection mode. The display options are kept but not shown.

#include "app/shell/books/BookCellProtocol.h"

namespace shelvara {

class BookListCollectionViewCell : public BookCellProtocol {
public:
    static constexpr int rowHeight = 56;

    QString reuseIdentifier() const override { return QStringLiteral("BookListCollectionViewCell"); }
    void paint(QPainter& painter, const platform::CellContext& cell, const Book& book) const override;
    int heightForWidth(int, const Book&) const override { return rowHeight; }
};

} // namespace shelvara
