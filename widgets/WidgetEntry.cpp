/*
 * Reads the date and link of whichever entry the variant holds; the link comes from a progress
 * entry's book or a quote entry's quote.
 */
#include "widgets/WidgetEntry.h"

namespace shelvara {

QDateTime entryDate(const WidgetEntry& entry) {
    return std::visit([](const auto& value) { return value.date; }, entry);
}

std::optional<QUrl> entryURL(const WidgetEntry& entry) {
    if (const auto* progress = std::get_if<BookProgressEntry>(&entry))
        return progress->book.bookURL();
    return std::get<BookQuoteEntry>(entry).quote.bookURL();
}

} // namespace shelvara
