#pragma once
// What the details presenter tells the reading-progress editor: the stored status, pages and dates, and
// the reading chart. None of these reports anything back.

#include "kit/model/ChartDataEntry.h"
#include "kit/model/ReadStatus.h"

#include <QDateTime>
#include <QList>
#include <optional>

namespace shelvara {

class EditProgressViewProtocol {
public:
    virtual ~EditProgressViewProtocol() = default;
    virtual void setReadStatus(ReadStatus status) = 0;
    // The current page and the page count, taken as given.
    virtual void setValue(qint64 value, qint64 maxValue) = 0;
    virtual void setDates(const std::optional<QDateTime>& startDate,
                          const std::optional<QDateTime>& endDate) = 0;
    // The bars of the chart (kept until reloadChart shows them).
    virtual void setChartData(const QList<ChartDataEntry>& entries) = 0;
    virtual void reloadChart() = 0;
};

} // namespace shelvara
