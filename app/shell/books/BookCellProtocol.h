#pragma once
// What the book collection screen sets on the painters of its book cells: the display options of the last
// reload (the state mark, the series chip, the loan date, the tag chips), selection mode, which books are
// selected, and where covers come from. One painter draws every cell of its kind, so these are the
// settings of all its cells; the cells read the book they are given and never write it.

#include "app/shell/books/BookCoverCache.h"
#include "kit/model/Book.h"
#include "platform/ui/CellRenderer.h"

#include <QColor>
#include <QFont>
#include <functional>

namespace shelvara {

class BookCellProtocol : public platform::CellRenderer<Book> {
public:
    // The identifier of the kind of cell (also its class name).
    virtual QString reuseIdentifier() const = 0;

    bool showCategory = false;
    bool showSeries = false;
    bool showLoanDate = false;
    bool showTagList = false;
    bool isSelectionEnabled = false;
    // Whether a book is among the selected ones (only asked in selection mode).
    std::function<bool(const Book&)> isSelected;
    // Covers, ready to draw; none: the loading look.
    BookCoverCache* covers = nullptr;

    bool select(const Book& book) const { return isSelectionEnabled && isSelected && isSelected(book); }
    QString accessibleText(const Book& book) const override;

    // Shared drawing.
    static bool isDarkAppearance();
    static QColor groupedBackground();
    static QColor secondaryGroupedBackground();
    static QColor primaryText();
    static QColor secondaryText();
    static QColor tint();
    // The cover, or the grey loading look while it is not there yet; the rectangle the picture took.
    static QRectF paintCover(QPainter& painter, BookCoverCache* covers, const Book& book, const QRectF& box,
                             const QSize& requestSize, bool withShadow);
    // The selection mark (a filled ring when selected, a circle otherwise) centred in the box.
    static void paintSelectionMark(QPainter& painter, const QRectF& box, bool selected);
    static void paintIcon(QPainter& painter, const QString& name, const QRectF& box, const QColor& tint);
    // The scaled system font of the cells, made once per size, weight and text size (GUI thread only).
    static const QFont& font(double points, QFont::Weight weight = QFont::Normal);
};

} // namespace shelvara
