/*
 * Maps the reading status to a symbol name and a colour; toRead leaves the switch and ends at the
 * final nullopt, so there is no symbol to draw.
 */
#include "widgets/BookReadStatusView.h"

#include "widgets/WidgetColors.h"

namespace shelvara {

std::optional<StatusSymbol> BookReadStatusView::body() const {
    switch (readStatus) {
    case ReadStatus::read:
        return StatusSymbol{QStringLiteral("checkmark.circle.fill"), WidgetColors::green()};
    case ReadStatus::reading:
        return StatusSymbol{QStringLiteral("eyeglasses"), WidgetColors::white()};
    case ReadStatus::toRead:
        break;
    }
    return std::nullopt;
}

} // namespace shelvara
