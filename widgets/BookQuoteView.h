#pragma once
// One quote in the quote widget: the same layout for the medium and the large size, in their areas.

#include "widgets/BookQuoteViewMedium.h"
#include "widgets/QuoteViewModel.h"
#include "widgets/ViewSize.h"

#include <QColor>
#include <QRectF>

class QPainter;

namespace shelvara {

struct BookQuoteView {
    QuoteViewModel quote;
    ViewSize size = ViewSize::medium;

    BookQuoteViewMedium body() const { return BookQuoteViewMedium{quote}; }
    void draw(QPainter& painter, const QRectF& bounds, const QColor& foreground) const {
        body().draw(painter, bounds, foreground);
    }
};

} // namespace shelvara
