#pragma once
// The view of one reading-progress entry: the logo gradient from top to bottom behind the book, drawn in
// white 8 points inside the tile, small for the small family and medium for any other.

#include "widgets/BookProgressEntry.h"
#include "widgets/BookProgressView.h"
#include "widgets/WidgetFamily.h"

#include <QRectF>

class QPainter;

namespace shelvara {

struct BookProgressWidgetEntryView {
    BookProgressEntry entry;
    WidgetFamily family = WidgetFamily::systemSmall;

    static constexpr double padding = 8;

    BookProgressView body() const;
    void draw(QPainter& painter, const QRectF& bounds) const;
};

} // namespace shelvara
