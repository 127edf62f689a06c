#pragma once
// The geometry of one bar of a bar chart, in the chart's content coordinates: its top-left corner, its
// width and height, the gap between bars, and the entry it draws.

#include "kit/model/ChartDataEntry.h"

#include <QPointF>
#include <QRectF>

namespace shelvara {

struct BasicBarEntry {
    QPointF origin;
    double barWidth = 0;
    double barHeight = 0;
    double space = 0;
    ChartDataEntry data;

    QRectF barFrame() const { return QRectF(origin, QSizeF(barWidth, barHeight)); }
    // The value written above the bar: as wide as a bar and a gap, centred on the bar, 30 points over it.
    QRectF valueFrame() const {
        return QRectF(origin.x() - space / 2, origin.y() - 30, barWidth + space, 22);
    }
    // The title written under the bar, 10 points below its foot.
    QRectF titleFrame() const {
        return QRectF(origin.x() - space / 2, origin.y() + barHeight + 10, barWidth + space, 22);
    }
};

} // namespace shelvara
