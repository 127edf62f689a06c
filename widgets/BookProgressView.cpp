/*
 * Picks one of two layouts by size and draws it; the variant lets draw treat both alike, so each
 * layout needs a draw with these parameters.
 */
#include "widgets/BookProgressView.h"

namespace shelvara {

std::variant<BookViewSmall, BookViewMedium> BookProgressView::body() const {
    if (size == ViewSize::small)
        return BookViewSmall{book};
    return BookViewMedium{book};
}

void BookProgressView::draw(QPainter& painter, const QRectF& frame, const QColor& foreground) const {
    std::visit([&](const auto& layout) { layout.draw(painter, frame, foreground); }, body());
}

} // namespace shelvara
