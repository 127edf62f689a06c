#pragma once
// Builds a book's reading chart: one bar per day from its reading records (gaps filled, trailing empty days
// trimmed, padded to four weeks, heights relative to the busiest day) and the chart after an edit of one
// day's pages or of the read status. Pure computation over values; nothing is stored.

#include "kit/model/Book.h"
#include "kit/model/ChartData.h"
#include "kit/model/ChartDataEntry.h"
#include "kit/model/Progress.h"
#include "kit/model/ReadStatus.h"
#include "kit/services/UserCalendar.h"

#include <QList>

namespace shelvara {

class ChartDataBuilder {
public:
    // A chart with reading shows at least this many bars.
    static constexpr qsizetype minimumBarCount = 28;
    // The longest run of days the bars cover, ending on the day of the latest record. One bar per day
    // means that a record with a wrong or very old date (an import, a clock set years off) would
    // otherwise produce tens of thousands of filler bars; a year is the most the chart can usefully show.
    static constexpr qint64 maximumSpanDays = 366;

    explicit ChartDataBuilder(UserCalendar calendar = UserCalendar());

    const UserCalendar& calendar() const { return m_calendar; }

    // The chart of a book that is not being read: one empty record for now, no pages read.
    ChartData toReadChartData(const Book& book) const;
    // The chart of a book being read or read, from its stored records, most recent first (empty when it
    // has none). A to-read status gives toReadChartData.
    ChartData chartData(const Book& book, ReadStatus readStatus, QList<Progress> records) const;
    // After the pages of one day were edited: the first record of that day gets the new end page.
    ChartData updatedChartData(const Book& book, QList<Progress> progresses, qint64 newValue,
                               const QDateTime& day) const;
    // After the read status was changed.
    ChartData updatedChartData(const Book& book, QList<Progress> progresses, ReadStatus newReadStatus) const;

    // The bars of the records, oldest first.
    QList<ChartDataEntry> chartDataEntries(const Book& book, const QList<Progress>& progresses) const;
    // One bar: its pages relative to the largest pages of the chart.
    ChartDataEntry chartDataEntry(const Progress& progress, float maxValue) const;

    // The pages of a value as a whole number: truncated towards zero, a value that is not a number counts
    // as 0, and values beyond what a page count can be are clamped, so that no conversion overflows.
    static qint64 wholePages(double pages);

private:
    Progress newRecord(const Book& book, double startReadPages, double endReadPages) const;
    static qint64 maxPages(const Book& book);
    static qint64 pagesRead(qint64 maxPages, double endReadPages);

    UserCalendar m_calendar;
};

} // namespace shelvara
