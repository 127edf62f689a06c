#pragma once
// Turns the entries of a bar chart into bar geometry for the chart's height: bars 32 points wide and 16
// apart (also before the first), standing on a base line 40 points above the bottom, with 40 points kept
// free above the tallest bar for its value.

#include "app/shell/controls/BasicBarEntry.h"
#include "kit/model/ChartDataEntry.h"

#include <QList>
#include <vector>

namespace shelvara {

class BasicBarChartPresenter {
public:
    const double barWidth = 32;
    const double space = 16;
    const double bottomSpace = 40;
    const double topSpace = 40;
    // The height of a bar for 0, as a fraction of the room: a small pill, so that the bar stays visible.
    static constexpr double zeroFraction = 0.05;
    // How much taller than the pill of 0 a bar of more than 0 stands at the least, in points: a small count
    // beside a large one must not look like none.
    static constexpr double nonZeroLift = 8;
    // The entries last given to the chart.
    QList<ChartDataEntry> dataEntries;

    // One bar per entry, in order. An entry's height is a fraction of the room between the two margins;
    // a height of 0 still shows a small pill (zeroFraction), a height that is not a number counts as 0 and
    // heights are kept within 0 to 1. A height above 0 stands at least nonZeroLift above the pill (within
    // the room), so that it is never taken for 0; the lift keeps the order of the heights (a larger one is
    // never lower) and leaves equal heights equal. A chart lower than its margins leaves no room: its bars
    // are 0 high, never of a negative height.
    std::vector<BasicBarEntry> computeBarEntries(double viewHeight) const;
    // The width the bars need: one bar and one gap per entry, plus the gap after the last.
    double contentWidth(qsizetype entryCount) const {
        return double(entryCount) * (barWidth + space) + space;
    }
};

} // namespace shelvara
