#pragma once
// Draws a book's cell with the painter of the list's layout and, while the book is being written on the
// user's word (PendingBookWrites) past the sign's short delay, the waiting sign over it: the cell dimmed and
// a "Saving…" badge in its middle, so that a move, a status, a tag or a delete that waits for another
// program's write shows on the very book it changes, in every list that shows it.

#include "app/shell/books/BookCellProtocol.h"

namespace shelvara {

class SavingBookCell : public platform::CellRenderer<Book> {
public:
    // The painter of the layout shown now.
    BookCellProtocol* inner = nullptr;

    void paint(QPainter& painter, const platform::CellContext& cell, const Book& book) const override;
    int heightForWidth(int width, const Book& book) const override;
    bool click(const platform::CellContext& cell, const QPoint& position, const Book& book) override;
    QString accessibleText(const Book& book) const override;

    static bool showsSign(const Book& book);
    static void paintSign(QPainter& painter, const QRectF& box);
};

} // namespace shelvara
