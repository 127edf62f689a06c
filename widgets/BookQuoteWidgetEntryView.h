#pragma once
// The view of one quote entry: the quote 4 points inside the tile, on the tile's own background, large for
// the large family and medium for any other.

#include "widgets/BookQuoteEntry.h"
#include "widgets/BookQuoteView.h"
#include "widgets/WidgetFamily.h"

#include <QRectF>

class QPainter;

namespace shelvara {

struct BookQuoteWidgetEntryView {
    BookQuoteEntry entry;
    WidgetFamily family = WidgetFamily::systemMedium;

    static constexpr double padding = 4;

    BookQuoteView body() const;
    void draw(QPainter& painter, const QRectF& bounds) const;
};

} // namespace shelvara
