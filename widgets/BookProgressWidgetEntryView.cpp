/*
 * Paints the tile of one entry: a vertical gradient first, then the book in white on top of it.
 * The family decides the layout.
 */
#include "widgets/BookProgressWidgetEntryView.h"

#include "kit/model/Colors.h"
#include "widgets/WidgetColors.h"

#include <QLinearGradient>
#include <QPainter>

namespace shelvara {

BookProgressView BookProgressWidgetEntryView::body() const {
    return BookProgressView{entry.book,
                            family == WidgetFamily::systemSmall ? ViewSize::small : ViewSize::medium};
}

void BookProgressWidgetEntryView::draw(QPainter& painter, const QRectF& bounds) const {
    QLinearGradient gradient(bounds.topLeft(), bounds.bottomLeft());
    gradient.setColorAt(0, Colors::logoGradientTop());
    gradient.setColorAt(1, Colors::logoGradientBottom());
    painter.fillRect(bounds, gradient);
    // The gradient fills the whole tile but the book keeps 8 points from each edge: 160 × 160
    // leaves 144 × 144.
    body().draw(painter, bounds.adjusted(padding, padding, -padding, -padding), WidgetColors::white());
}

} // namespace shelvara
