#pragma once
// An entry of either widget, as the host shows it: its date, and the link a click on it opens.

#include "widgets/BookProgressEntry.h"
#include "widgets/BookQuoteEntry.h"

#include <QDateTime>
#include <QUrl>
#include <optional>
#include <variant>

namespace shelvara {

using WidgetEntry = std::variant<BookProgressEntry, BookQuoteEntry>;

QDateTime entryDate(const WidgetEntry& entry);
// The book link of the entry's book or quote; nullopt when its identifier makes no link.
std::optional<QUrl> entryURL(const WidgetEntry& entry);

} // namespace shelvara
