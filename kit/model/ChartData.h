#pragma once
// The reading chart of one book: pages read, the page count it is measured against, the bars and the
// reading records behind them (the most recent first).

#include "kit/model/ChartDataEntry.h"
#include "kit/model/Progress.h"

#include <QList>
#include <optional>

namespace shelvara {

class ChartData {
public:
    ChartData(qint64 pagesRead, qint64 maxPages, QList<ChartDataEntry> chartDataEntry,
              QList<Progress> progresses)
        : m_pagesRead(pagesRead), m_maxPages(maxPages), m_chartDataEntry(std::move(chartDataEntry)),
          m_progresses(std::move(progresses)) {}

    qint64 pagesRead() const { return m_pagesRead; }
    qint64 maxPages() const { return m_maxPages; }
    const QList<ChartDataEntry>& chartDataEntry() const { return m_chartDataEntry; }
    const QList<Progress>& progresses() const { return m_progresses; }

    // The first reading record (the builder puts the most recent first); absent when there is none.
    std::optional<Progress> mostRecentProgress() const {
        if (m_progresses.isEmpty())
            return std::nullopt;
        return m_progresses.first();
    }

private:
    qint64 m_pagesRead = 0;
    qint64 m_maxPages = 0;
    QList<ChartDataEntry> m_chartDataEntry;
    QList<Progress> m_progresses;
};

} // namespace shelvara
