/*
 * Measures and paints a star with the rating beside it. size() and draw() build the row from the
 * same body, symbol side and spacing, so a frame of size() fits what is drawn; change the two
 * together.
 */
#include "widgets/RatingView.h"

#include "platform/core/Localized.h"
#include "widgets/WidgetColors.h"
#include "widgets/WidgetStack.h"

namespace shelvara {

RatingView::Body RatingView::body() const {
    // One decimal with a point, whatever the locale: 4 becomes "4.0" and 3.14 becomes "3.1".
    const QString number = QString::number(rating, 'f', 1);
    WidgetText text{platform::Localized::format(QStringLiteral("%.1f"), {number}), TextStyle::caption};
    text.maxLines = 1;
    return Body{StatusSymbol{QStringLiteral("star.fill"), WidgetColors::yellow()}, text};
}

QSizeF RatingView::size() const {
    const Body parts = body();
    return WidgetStack::rowSize(
        {{StatusSymbol::side, StatusSymbol::side}, parts.text.size(WidgetText::unbounded)}, spacing);
}

void RatingView::draw(QPainter& painter, const QRectF& frame, const QColor& foreground) const {
    const Body parts = body();
    // Measured without a width limit, as in size(), so both work with the same text width.
    const QSizeF textSize = parts.text.size(WidgetText::unbounded);
    const auto frames =
        WidgetStack::row({{StatusSymbol::side, StatusSymbol::side}, textSize}, frame, spacing);
    parts.star.draw(painter, frames[0]);
    parts.text.draw(painter, frames[1], foreground);
}

} // namespace shelvara
