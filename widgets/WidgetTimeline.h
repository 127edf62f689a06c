#pragma once
// A timeline: the entries a widget shows in date order, and when it wants the next timeline.

#include "widgets/TimelineReloadPolicy.h"
#include "widgets/WidgetEntry.h"

#include <vector>

namespace shelvara {

struct WidgetTimeline {
    std::vector<WidgetEntry> entries;
    TimelineReloadPolicy policy = TimelineReloadPolicy::never();
};

} // namespace shelvara
