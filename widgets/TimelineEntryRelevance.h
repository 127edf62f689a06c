#pragma once
// How much an entry matters against the entries of other widgets: a score and how long it holds (seconds).

namespace shelvara {

struct TimelineEntryRelevance {
    float score = 0;
    double duration = 0;

    bool operator==(const TimelineEntryRelevance&) const = default;
};

} // namespace shelvara
