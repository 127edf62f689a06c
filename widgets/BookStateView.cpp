/*
 * Maps the list a book is in to a symbol name and a colour; none leaves the switch for the final
 * nullopt, so there is no symbol to draw.
 */
#include "widgets/BookStateView.h"

#include "widgets/WidgetColors.h"

namespace shelvara {

std::optional<StatusSymbol> BookStateView::body() const {
    switch (state) {
    case BookState::library:
        return StatusSymbol{QStringLiteral("book.fill"), WidgetColors::orange()};
    case BookState::wishlist:
        return StatusSymbol{QStringLiteral("bookmark.fill"), WidgetColors::red()};
    case BookState::none:
        break;
    }
    return std::nullopt;
}

} // namespace shelvara
