#pragma once
// Renders books as the printable A4 listing of the PDF export: a "Library" heading with the library's
// books, then (when there are any) a "Wishlist" heading with the wishlist's, each book as its title in
// bold and a details line in italics, flowing over as many pages as needed within 50-point margins.

#include "kit/model/Book.h"

#include <QByteArray>
#include <QList>
#include <QTimeZone>
#include <optional>

class QTextDocument;

namespace shelvara {

class BookPdfWriter {
public:
    // The paper (A4) and the margin on every side, in points.
    static constexpr double paperWidthPoints = 595.2;
    static constexpr double paperHeightPoints = 841.8;
    static constexpr double marginPoints = 50.0;

    // The PDF document. Books in neither list and books without a title are left out; the order within
    // each list is the given one. Release years are taken in the given zone (the local one by default).
    static QByteArray render(const QList<Book>& books, const std::optional<QTimeZone>& zone = std::nullopt);
    // The details line of a book: its authors, publisher and release year, the present ones joined by ", ".
    static QString details(const Book& book, const std::optional<QTimeZone>& zone = std::nullopt);
    // Fills the document with the listing's formatted text.
    static void buildText(QTextDocument& document, const QList<Book>& books,
                          const std::optional<QTimeZone>& zone = std::nullopt);
};

} // namespace shelvara
