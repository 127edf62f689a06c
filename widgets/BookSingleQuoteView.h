#pragma once
// One quote with its book's name under it, centred vertically and kept to the leading side: the quote in
// the title style (shrinking to half its size before it is cut), a 6-point logo-gradient bar beside it,
// and the book's name in gray on one line, starting under the quote's first letter.

#include "widgets/QuoteViewModel.h"
#include "widgets/WidgetText.h"

#include <QColor>
#include <QMarginsF>
#include <QRectF>

class QPainter;

namespace shelvara {

struct BookSingleQuoteView {
    QuoteViewModel quote;

    struct Body {
        WidgetText quote;
        WidgetText bookName;
    };
    // Around the quote line; the quote text keeps the leading room of the bar.
    static constexpr QMarginsF quoteLinePadding{12, 4, 8, 2};
    static constexpr double quoteTextLeading = 16;
    static constexpr double barWidth = 6;
    static constexpr double barCornerRadius = 3;
    static constexpr QMarginsF bookNamePadding{28, 0, 8, 4};

    struct Frames {
        QRectF quote;
        QRectF bar;
        QRectF bookName;
    };

    Body body() const;
    Frames frames(const QRectF& bounds) const;
    void draw(QPainter& painter, const QRectF& bounds, const QColor& foreground) const;
};

} // namespace shelvara
