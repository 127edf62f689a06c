/*
 * Lays out a book's list symbol, reading status and rating in one row. The body picks the parts
 * that apply; size and draw then pass the same three slots in the same order to the row helper, so
 * a change to one must be made in the other.
 */
#include "widgets/BookInfoView.h"

#include "widgets/WidgetStack.h"

#include <cmath>

namespace shelvara {

namespace {

QSizeF symbolSize(const std::optional<StatusSymbol>& symbol) {
    return symbol ? QSizeF(StatusSymbol::side, StatusSymbol::side) : QSizeF();
}

} // namespace

BookInfoView::Body BookInfoView::body() const {
    Body parts{BookStateView{book.state}, std::nullopt, std::nullopt};
    if (book.readStatus != ReadStatus::toRead)
        parts.readStatus = BookReadStatusView{book.readStatus};
    // A rating that is missing, zero, negative, infinite or not a number gives no rating view; 3.5
    // gives one.
    if (book.rating && std::isfinite(*book.rating) && *book.rating > 0)
        parts.rating = RatingView{*book.rating};
    return parts;
}

QSizeF BookInfoView::size() const {
    const Body parts = body();
    return WidgetStack::rowSize({symbolSize(parts.state.body()),
                                 parts.readStatus ? symbolSize(parts.readStatus->body()) : QSizeF(),
                                 parts.rating ? parts.rating->size() : QSizeF()},
                                spacing);
}

void BookInfoView::draw(QPainter& painter, const QRectF& frame, const QColor& foreground) const {
    const Body parts = body();
    const std::optional<StatusSymbol> state = parts.state.body();
    // The status can be missing twice over: the body may leave the view out, or the view may have
    // no symbol. Both end as an empty slot, which keeps the rating at frames[2].
    const std::optional<StatusSymbol> status =
        parts.readStatus ? parts.readStatus->body() : std::optional<StatusSymbol>();
    const auto frames = WidgetStack::row(
        {symbolSize(state), symbolSize(status), parts.rating ? parts.rating->size() : QSizeF()}, frame,
        spacing);
    if (state)
        state->draw(painter, frames[0]);
    if (status)
        status->draw(painter, frames[1]);
    if (parts.rating)
        parts.rating->draw(painter, frames[2], foreground);
}

} // namespace shelvara
