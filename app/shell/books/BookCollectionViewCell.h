#pragma once
// The cell of the standard and compact layouts: a rounded tile with the cover, title, authors, marks for
// the read status, the list (library or wishlist) and a loan (or the loan date), a row of tag chips that
// fades out at its trailing edge and a series chip. The compact form has a smaller cover and neither chips
// nor loan marks. While the list is in selection mode the tile shows a selection mark.

#include "app/shell/books/BookCellProtocol.h"

#include <QStringList>

namespace shelvara {

class BookCollectionViewCell : public BookCellProtocol {
public:
    static constexpr int standardHeight = 148;
    static constexpr int compactHeight = 98;
    static constexpr int standardCoverHeight = 116;
    static constexpr int compactCoverHeight = 66;
    static constexpr int cornerRadius = 16;

    explicit BookCollectionViewCell(bool isCompact = false) : isCompact(isCompact) {}

    bool isCompact;

    QString reuseIdentifier() const override { return QStringLiteral("BookCollectionViewCell"); }
    void paint(QPainter& painter, const platform::CellContext& cell, const Book& book) const override;
    int heightForWidth(int width, const Book& book) const override;

    // The size the cover is asked for.
    QSize coverSize() const;
    // Text of the loan label: "<LoanStart> - <long date>".
    static QString loanText(const QDateTime& date);
    // The loan label as drawn in a column of the given width with room for maxLines lines: the whole text
    // on one line where it fits, otherwise the date on a line of its own; a line that still does not fit
    // is elided.
    static QStringList loanLines(const QDateTime& date, qreal width, int maxLines);
    // What the cell shows for a book, decided as the painter decides it (for tests and accessibility).
    struct Content {
        bool stateMark = false;
        bool readMark = false;
        bool loanMark = false;
        bool loanLabel = false;
        bool tagRow = false;
        bool seriesChip = false;
        int authorLines = 1;
    };
    Content content(const Book& book) const;
};

} // namespace shelvara
