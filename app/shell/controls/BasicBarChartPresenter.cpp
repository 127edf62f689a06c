/*
 * Computes each bar's height first, then its top-left corner from the base line up, because y
 * grows downwards.
 */
#include "app/shell/controls/BasicBarChartPresenter.h"

#include <algorithm>
#include <cmath>

namespace shelvara {

std::vector<BasicBarEntry> BasicBarChartPresenter::computeBarEntries(double viewHeight) const {
    const double room = std::max(0.0, viewHeight - bottomSpace - topSpace);
    const double zeroHeight = zeroFraction * room;
    std::vector<BasicBarEntry> entries;
    entries.reserve(size_t(dataEntries.size()));
    for (qsizetype index = 0; index < dataEntries.size(); ++index) {
        const ChartDataEntry& entry = dataEntries[index];
        const double fraction =
            std::isfinite(entry.height()) ? std::clamp(double(entry.height()), 0.0, 1.0) : 0.0;
        // In a view 280 high the room is 200 and the pill 10: a fraction of 0.5 gives 100, while
        // 0.02 gives 4 and is raised to 18. The outer limit matters in low charts, where the lift
        // could exceed the room.
        const double barHeight =
            fraction > 0 ? std::min(room, std::max(fraction * room, zeroHeight + nonZeroLift)) : zeroHeight;
        // The third bar (index 2) starts at 48 * 2 + 16 = 112.
        const QPointF origin((space + barWidth) * double(index) + space,
                             viewHeight - bottomSpace - barHeight);
        entries.push_back(BasicBarEntry{origin, barWidth, barHeight, space, entry});
    }
    return entries;
}

} // namespace shelvara
