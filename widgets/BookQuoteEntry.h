#pragma once
// One entry of the quote timeline: when it starts, the quote it shows and its relevance.

#include "widgets/QuoteViewModel.h"
#include "widgets/TimelineEntryRelevance.h"

#include <QDateTime>
#include <optional>

namespace shelvara {

struct BookQuoteEntry {
    QDateTime date;
    QuoteViewModel quote;
    std::optional<TimelineEntryRelevance> relevance;
};

} // namespace shelvara
