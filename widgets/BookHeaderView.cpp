/*
 * Measures and paints a cover beside a title and an author line. The body decides which parts
 * exist, sizes measures them for a given width, and both size and draw go through these two, so
 * the space a caller reserves agrees with what is painted at that width. The stack helpers turn
 * the measured sizes into frames.
 */
#include "widgets/BookHeaderView.h"

#include "widgets/WidgetStack.h"

#include <QPainter>
#include <algorithm>

namespace shelvara {

namespace {

// The cover fitted into its box, its proportions kept.
QSizeF coverSize(const std::optional<QImage>& image) {
    if (!image || image->isNull())
        return {};
    // Pixels become points first: 300 × 600 pixels at ratio 2 are 150 × 300 points, which fit the
    // 45 × 60 box as 30 × 60. Smaller covers are enlarged to the box in the same way.
    const QSizeF pixels = QSizeF(image->size()) / std::max(image->devicePixelRatio(), 1.0);
    return pixels.scaled(BookHeaderView::coverWidth, BookHeaderView::coverHeight, Qt::KeepAspectRatio);
}

} // namespace

BookHeaderView::Body BookHeaderView::body() const {
    Body parts;
    if (book.image && !book.image->isNull())
        parts.image = book.image;
    parts.title = WidgetText{book.title, titleFont};
    parts.title.maxLines = 3;
    parts.title.lineSpacing = -2;
    if (book.authors) {
        WidgetText authors{*book.authors, authorFont};
        authors.maxLines = 2;
        authors.lineSpacing = -2;
        parts.authors = authors;
    }
    return parts;
}

// The cover is measured first because the text may use only the width it leaves; the gap counts
// only when there is a cover.
BookHeaderView::Sizes BookHeaderView::sizes(const Body& parts, double width) const {
    Sizes measured;
    measured.cover = coverSize(parts.image);
    const double gap = measured.cover.isEmpty() ? 0 : WidgetStack::defaultSpacing;
    const double textWidth = std::max(0.0, width - measured.cover.width() - gap);
    measured.title = parts.title.size(textWidth);
    measured.authors = parts.authors ? parts.authors->size(textWidth) : QSizeF();
    measured.text = WidgetStack::columnSize({measured.title, measured.authors}, textSpacing);
    return measured;
}

QSizeF BookHeaderView::size(double width) const {
    const Sizes measured = sizes(body(), width);
    return WidgetStack::rowSize({measured.cover, measured.text}, WidgetStack::defaultSpacing);
}

void BookHeaderView::draw(QPainter& painter, const QRectF& frame, const QColor& foreground) const {
    const Body parts = body();
    const Sizes measured = sizes(parts, frame.width());
    // An absent cover or author line still passes a size, so index 0 is the cover and 1 the text
    // here, and title and authors below.
    const auto row = WidgetStack::row({measured.cover, measured.text}, frame, WidgetStack::defaultSpacing);
    if (parts.image) {
        // Saving and restoring keeps the smooth scaling hint from reaching whatever is painted
        // next.
        painter.save();
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(row[0], *parts.image);
        painter.restore();
    }
    const auto column = WidgetStack::column({measured.title, measured.authors}, row[1], textSpacing,
                                            WidgetStack::Alignment::leading);
    parts.title.draw(painter, column[0], foreground);
    if (parts.authors)
        parts.authors->draw(painter, column[1], foreground);
}

} // namespace shelvara
