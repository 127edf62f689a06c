/*
 * Lays out and paints a quote, the bar beside it and the book's name below. body() sets up the two
 * texts, frames() measures them and places three rectangles, and draw() uses both with the same
 * bounds, so each text is drawn in the rectangle measured for it. The name is measured before the
 * quote, because the quote may only use the height that is left.
 */
#include "widgets/BookSingleQuoteView.h"

#include "kit/model/Colors.h"
#include "widgets/WidgetColors.h"
#include "widgets/WidgetStack.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace shelvara {

BookSingleQuoteView::Body BookSingleQuoteView::body() const {
    WidgetText text{quote.quote.value_or(QString()), TextStyle::title};
    text.minimumScaleFactor = 0.5;
    WidgetText name{quote.bookName, TextStyle::caption, WidgetColors::gray()};
    name.maxLines = 1;
    name.lineSpacing = -2;
    return Body{text, name};
}

BookSingleQuoteView::Frames BookSingleQuoteView::frames(const QRectF& bounds) const {
    const Body parts = body();
    const double nameWidth = std::max(0.0, bounds.width() - bookNamePadding.left() - bookNamePadding.right());
    const QSizeF name = parts.bookName.size(nameWidth);
    // 12 + 16 = 28 is also the left padding of the book's name, which lines the two texts up;
    // change these constants together. Bounds 300 wide leave 300 - 28 - 8 = 264 for the quote.
    const double textLeft = quoteLinePadding.left() + quoteTextLeading;
    const double textWidth = std::max(0.0, bounds.width() - textLeft - quoteLinePadding.right());
    // The height left after the paddings, the stack spacing and the name. It turns negative in
    // very low bounds, so it is raised to 0 before the quote is measured.
    const double room = bounds.height() - quoteLinePadding.top() - quoteLinePadding.bottom() -
                        WidgetStack::defaultSpacing - name.height() - bookNamePadding.bottom();
    const QSizeF text = parts.quote.size(textWidth, std::max(0.0, room));

    // The column is given sizes that include the paddings; the rectangles below add the left and
    // top paddings back to find the bare texts.
    const QSizeF line(bounds.width(), text.height() + quoteLinePadding.top() + quoteLinePadding.bottom());
    const QSizeF named(bounds.width(), name.height() + bookNamePadding.bottom());
    const auto column = WidgetStack::column({line, named}, bounds, WidgetStack::defaultSpacing,
                                            WidgetStack::Alignment::leading);
    Frames placed;
    placed.quote = QRectF(column[0].left() + textLeft, column[0].top() + quoteLinePadding.top(), textWidth,
                          text.height());
    // The bar takes the measured height of the text, not the room offered, so it is as long as the
    // quote beside it.
    placed.bar =
        QRectF(column[0].left() + quoteLinePadding.left(), placed.quote.top(), barWidth, text.height());
    placed.bookName =
        QRectF(column[1].left() + bookNamePadding.left(), column[1].top(), nameWidth, name.height());
    return placed;
}

void BookSingleQuoteView::draw(QPainter& painter, const QRectF& bounds, const QColor& foreground) const {
    const Body parts = body();
    const Frames placed = frames(bounds);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(placed.bar.topLeft(), placed.bar.bottomLeft());
    gradient.setColorAt(0, Colors::logoGradientTop());
    gradient.setColorAt(1, Colors::logoGradientBottom());
    QPainterPath bar;
    bar.addRoundedRect(placed.bar, barCornerRadius, barCornerRadius);
    painter.fillPath(bar, gradient);
    // Ends the antialiasing hint before the texts are drawn.
    painter.restore();
    parts.quote.draw(painter, placed.quote, foreground);
    parts.bookName.draw(painter, placed.bookName, foreground);
}

} // namespace shelvara
