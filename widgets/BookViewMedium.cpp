/*
 * Stacks the head, the symbols row and, if present, the pages row in one column. draw() measures
 * the parts of body(), has WidgetStack place them and paints each in the frame of the same index,
 * so the sizes and the draw calls must keep the same order.
 */
#include "widgets/BookViewMedium.h"

#include "widgets/WidgetStack.h"

namespace shelvara {

BookViewMedium::Body BookViewMedium::body() const {
    Body parts{BookHeaderView{book, TextStyle::body, TextStyle::caption}, BookInfoView{book}, std::nullopt};
    if (book.pages)
        parts.pages = BookPagesRow{book, TextStyle::subheadline};
    return parts;
}

void BookViewMedium::draw(QPainter& painter, const QRectF& frame, const QColor& foreground) const {
    const Body parts = body();
    // The symbols row spans the width, its symbols centred between its two spacers.
    QSizeF info = parts.info.size();
    if (!info.isEmpty())
        info.setWidth(frame.width());
    // Without a pages row the third size is a default QSizeF, which is invalid, and frames[2] is
    // not read.
    const auto frames = WidgetStack::column(
        {parts.header.size(frame.width()), info, parts.pages ? parts.pages->size(frame.width()) : QSizeF()},
        frame, WidgetStack::defaultSpacing);
    parts.header.draw(painter, frames[0], foreground);
    parts.info.draw(painter, frames[1], foreground);
    if (parts.pages)
        parts.pages->draw(painter, frames[2], foreground);
}

} // namespace shelvara
