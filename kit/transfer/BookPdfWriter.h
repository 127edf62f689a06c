#pragma once
// Renders books as the printable A4 listing of the PDF export: a "Library" heading with the library's
// books, then (when there are any) a "Wishlist" heading with the wishlist's, each book as its title in
// bold and a details line in italics, flowing over as many pages as needed within 50-point margins.
//
// A text layout measures in fixed-point units that hold some 2,400 pages at the writer's resolution, and
// lays a document out in one call that cannot be stopped, so the listing is laid out in short runs of pages,
// each a layout of its own: a run ends with its last page, which the next run lays out again from its first
// line, so the pages are those one layout of the whole listing would give, for a library of any size.

#include "kit/model/Book.h"
#include "platform/core/Error.h"

#include <QByteArray>
#include <QList>
#include <QTimeZone>
#include <functional>
#include <optional>

namespace shelvara {

class BookPdfWriter {
public:
    // The paper (A4) and the margin on every side, in points.
    static constexpr double paperWidthPoints = 595.2;
    static constexpr double paperHeightPoints = 841.8;
    static constexpr double marginPoints = 50.0;

    // Asked while the listing is made (before each run of pages, each page and each batch of entries):
    // true stops it.
    using StopRequest = std::function<bool()>;

    // How much of what one text layout holds a run's paragraphs may reach together, each reckoned as if
    // every character of it began a line of the tallest height a font gives (so a run lays out far fewer
    // pages than that). The default keeps each run's layout to a short moment, so that a stop is heard soon;
    // a smaller share cuts a short listing into many runs.
    static constexpr double defaultRunShare = 0.1;

    // What a listing's layout came to: the runs laid out, and the pages among them cut where the drawing
    // found a line across the page's foot rather than where the layout put its page's end (each such page
    // is laid out again as a run's first).
    struct Layouts {
        int runs = 0;
        int pagesCutByTheDrawing = 0;
    };

    // The PDF document. Books in neither list and books without a title are left out; the order within
    // each list is the given one. Release years are taken in the given zone (the local one by default).
    // Fails with LocalExportServiceError::stopped once `stop` answers true (nothing of the document is
    // kept), and with LocalExportServiceError::cannotLayOutPdf when an entry is too long for any layout or
    // the document cannot be drawn (its message says which book or why). `runShare` is above 0 and at
    // most 0.7; a paragraph that reaches further alone makes a run of its own. `layouts`, when given, is
    // told what the layout came to.
    static platform::Result<QByteArray> render(const QList<Book>& books,
                                               const std::optional<QTimeZone>& zone = std::nullopt,
                                               const StopRequest& stop = {},
                                               double runShare = defaultRunShare, Layouts* layouts = nullptr);
    // The details line of a book: its authors, publisher and release year, the present ones joined by ", ".
    static QString details(const Book& book, const std::optional<QTimeZone>& zone = std::nullopt);
};

} // namespace shelvara
