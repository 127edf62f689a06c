/*
 * Insets the tile's bounds by the padding on each side and lets BookQuoteView draw in the rest: a
 * tile of 100 by 50 leaves 92 by 42.
 */
#include "widgets/BookQuoteWidgetEntryView.h"

#include "widgets/WidgetColors.h"

#include <QPainter>

namespace shelvara {

BookQuoteView BookQuoteWidgetEntryView::body() const {
    return BookQuoteView{entry.quote,
                         family == WidgetFamily::systemLarge ? ViewSize::large : ViewSize::medium};
}

void BookQuoteWidgetEntryView::draw(QPainter& painter, const QRectF& bounds) const {
    body().draw(painter, bounds.adjusted(padding, padding, -padding, -padding), WidgetColors::foreground());
}

} // namespace shelvara
