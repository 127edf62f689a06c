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
    // The entries last given to the chart.
    QList<ChartDataEntry> dataEntries;

    // One bar per entry, in order. An entry's height is a fraction of the room between the two margins;
    // a height of 0 still shows a small pill (zeroFraction), a height that is not a number counts as 0,
    // heights are kept within 0 to 1 and no bar is lower than the pill (a small count drawn below the bar
    // of 0 would read as less than nothing). A chart lower than its margins leaves no room: its bars are 0
    // high, never of a negative height.
    std::vector<BasicBarEntry> computeBarEntries(double viewHeight) const;
    // The width the bars need: one bar and one gap per entry, plus the gap after the last.
    double contentWidth(qsizetype entryCount) const {
        return double(entryCount) * (barWidth + space) + space;
    }
};

} // namespace shelvara
