/*
 * Picks one of two views by whether the optional quote is set and draws it through std::visit, so
 * both views need a draw with the same arguments.
 */
#include "widgets/BookQuoteViewMedium.h"

namespace shelvara {

std::variant<BookSingleQuoteView, BookNoQuoteView> BookQuoteViewMedium::body() const {
    if (quote.quote)
        return BookSingleQuoteView{quote};
    return BookNoQuoteView{quote};
}

void BookQuoteViewMedium::draw(QPainter& painter, const QRectF& bounds, const QColor& foreground) const {
    std::visit([&](const auto& view) { view.draw(painter, bounds, foreground); }, body());
}

} // namespace shelvara
