/*
 * Stacks the head above a single row. body() fills exactly one of pages and info, and draw()
 * relies on that when it dereferences info whenever pages is empty.
 */
#include "widgets/BookViewSmall.h"

#include "widgets/WidgetStack.h"

namespace shelvara {

BookViewSmall::Body BookViewSmall::body() const {
    Body parts{BookHeaderView{book, TextStyle::caption, TextStyle::caption2}, 8, std::nullopt, std::nullopt};
    if (book.pages)
        parts.pages = BookPagesRow{book, TextStyle::footnote};
    else
        parts.info = BookInfoView{book};
    return parts;
}

void BookViewSmall::draw(QPainter& painter, const QRectF& frame, const QColor& foreground) const {
    const Body parts = body();
    QSizeF header = parts.header.size(frame.width());
    // The padding is part of the size given to the column and is taken off again when the head is
    // drawn: a head 40 high asks for 48, and the lower 8 stay blank.
    header.rheight() += parts.headerBottomPadding;
    const QSizeF last = parts.pages ? parts.pages->size(frame.width()) : parts.info->size();
    const auto frames = WidgetStack::column({header, last}, frame, WidgetStack::defaultSpacing);
    parts.header.draw(painter, frames[0].adjusted(0, 0, 0, -parts.headerBottomPadding), foreground);
    if (parts.pages)
        parts.pages->draw(painter, frames[1], foreground);
    else
        parts.info->draw(painter, frames[1], foreground);
}

} // namespace shelvara
