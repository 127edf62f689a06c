#pragma once
// One entry of the reading-progress timeline: when it starts, the book it shows and its relevance.

#include "widgets/BookViewModel.h"
#include "widgets/TimelineEntryRelevance.h"

#include <QDateTime>
#include <optional>

namespace shelvara {

struct BookProgressEntry {
    QDateTime date;
    BookViewModel book;
    std::optional<TimelineEntryRelevance> relevance;
};

} // namespace shelvara
