#pragma once
// The quote layout of every size: the quote with its book's name when there is a quote (an empty one
// too), else the invitation to add one.

#include "widgets/BookNoQuoteView.h"
#include "widgets/BookSingleQuoteView.h"
#include "widgets/QuoteViewModel.h"

#include <QColor>
#include <QRectF>
#include <variant>

class QPainter;

namespace shelvara {

struct BookQuoteViewMedium {
    QuoteViewModel quote;

    std::variant<BookSingleQuoteView, BookNoQuoteView> body() const;
    void draw(QPainter& painter, const QRectF& bounds, const QColor& foreground) const;
};

} // namespace shelvara
