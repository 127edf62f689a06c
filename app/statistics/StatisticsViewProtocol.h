#pragma once
// What the statistics presenter tells its screen: the bars of the two charts and the numbers of the five
// cards. Of the screen's common part it uses whether the screen is visible.

#include "app/shell/flow/MainViewProtocol.h"
#include "kit/model/ChartDataEntry.h"

#include <QList>

namespace shelvara {

class StatisticsViewProtocol : public MainViewProtocol {
public:
    // The books finished per year, oldest year first; the screen scrolls the chart to the newest.
    virtual void showYearChart(const QList<ChartDataEntry>& entries) = 0;
    // The books finished per month of the selected year, January first.
    virtual void showMonthChart(const QList<ChartDataEntry>& entries) = 0;
    // Each card counts from the number it shows to its new one.
    virtual void showCounts(qsizetype library, qsizetype wishlist, qsizetype toRead, qsizetype reading,
                            qsizetype read) = 0;
};

} // namespace shelvara
