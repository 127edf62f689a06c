/*
 * Paints a single line of pages read and page count beside a progress ring of fixed size. Size and
 * draw both subtract the ring and the gap from the width before measuring the text, and must keep
 * doing so alike.
 */
#include "widgets/BookPagesRow.h"

#include "platform/core/Localized.h"
#include "widgets/WidgetColors.h"
#include "widgets/WidgetStack.h"

#include <algorithm>

namespace shelvara {

BookPagesRow::Body BookPagesRow::body() const {
    // A book without a page count counts as 0 pages: with 12 read the text says "12 of 0" and the
    // bar gets a total of 0.
    const int pages = book.pages.value_or(0);
    WidgetText text{platform::Localized::format(QStringLiteral("%lld of %lld"),
                                                {QString::number(book.readPages), QString::number(pages)}),
                    style};
    text.maxLines = 1;
    return Body{text,
                ProgressBar{double(book.readPages), double(pages), false, 4, WidgetColors::pureGreen()}};
}

QSizeF BookPagesRow::size(double width) const {
    // At a width of 100 the text may take 84 less the gap; a width too narrow for the ring leaves
    // it 0, not a negative width.
    const QSizeF text = body().text.size(std::max(0.0, width - ringSide - WidgetStack::defaultSpacing));
    return WidgetStack::rowSize({text, {ringSide, ringSide}}, WidgetStack::defaultSpacing);
}

void BookPagesRow::draw(QPainter& painter, const QRectF& frame, const QColor& foreground) const {
    const Body parts = body();
    const QSizeF text =
        parts.text.size(std::max(0.0, frame.width() - ringSide - WidgetStack::defaultSpacing));
    const auto frames = WidgetStack::row({text, {ringSide, ringSide}}, frame, WidgetStack::defaultSpacing);
    parts.text.draw(painter, frames[0], foreground);
    parts.bar.draw(painter, frames[1], foreground);
}

} // namespace shelvara
