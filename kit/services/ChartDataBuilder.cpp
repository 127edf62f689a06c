/*
 * Turns a book's dated page records into chart bars and a count of pages read. chartData and the
 * updatedChartData overloads first adjust the records to the status or the edited day, then
 * chartDataEntries picks the days to show, fills the gaps and scales the bars. The first record
 * stands for the latest reading, so lists must come newest first; the overload for a new status
 * sorts its own. Days added to fill out the chart appear as bars but not in the returned records.
 */
#include "kit/services/ChartDataBuilder.h"

#include "kit/model/Colors.h"
#include "platform/core/Uuid.h"

#include <QSet>
#include <algorithm>
#include <cmath>

namespace shelvara {

namespace {

// Larger than any page count, and small enough that every whole number up to it is exact as a double.
constexpr double pageLimit = 9007199254740992.0; // 2^53

// Negative when a record ends before it starts, and not a number when either end is; the
// comparisons in chartDataEntries drop both.
double pagesOf(const Progress& progress) {
    return progress.endReadPages() - progress.startReadPages();
}

} // namespace

ChartDataBuilder::ChartDataBuilder(UserCalendar calendar) : m_calendar(std::move(calendar)) {}

// Drops the fraction towards zero: 12.9 gives 12 and -3.7 gives -3. The test and the clamp come
// before the cast because converting an undefined or out-of-range double to an integer is
// undefined behaviour.
qint64 ChartDataBuilder::wholePages(double pages) {
    if (std::isnan(pages))
        return 0;
    return static_cast<qint64>(std::trunc(std::clamp(pages, -pageLimit, pageLimit)));
}

qint64 ChartDataBuilder::maxPages(const Book& book) {
    return book.pageCount.value_or(0);
}

qint64 ChartDataBuilder::pagesRead(qint64 maxPages, double endReadPages) {
    // A page number that is not a number reads as no pages, not as the page count.
    if (std::isnan(endReadPages))
        return 0;
    // Capped from above only: in a book of 300 pages an end of 320 gives 300, and 120.7 gives 120.
    return wholePages(std::min(static_cast<double>(maxPages), endReadPages));
}

Progress ChartDataBuilder::newRecord(const Book& book, double startReadPages, double endReadPages) const {
    return Progress(platform::makeUuidString(), book.id, m_calendar.now(), startReadPages, endReadPages);
}

// Stored records play no part here: a single empty record dated now gives the chart a day to start
// from.
ChartData ChartDataBuilder::toReadChartData(const Book& book) const {
    const QList<Progress> records{newRecord(book, 0, 0)};
    return ChartData(0, maxPages(book), chartDataEntries(book, records), records);
}

ChartData ChartDataBuilder::chartData(const Book& book, ReadStatus readStatus,
                                      QList<Progress> records) const {
    if (readStatus == ReadStatus::toRead)
        return toReadChartData(book);
    const qint64 max = maxPages(book);
    if (records.isEmpty()) {
        records.append(newRecord(book, 0, 0));
    } else if (!m_calendar.isDateInToday(records.first().date())) {
        // Today's record: nothing read yet today, so it starts and ends where the last one ended.
        const double lastEnd = records.first().endReadPages();
        // Goes in front so that first() below is today's record. In a book of 300 pages last left
        // at 250, the status read then turns 250-250 into 250-300, a bar of 50 pages for today.
        records.prepend(newRecord(book, lastEnd, lastEnd));
    }
    if (readStatus == ReadStatus::read && records.first().endReadPages() != static_cast<double>(max))
        records.first().setEndReadPages(static_cast<double>(max));
    const qint64 read = pagesRead(max, records.first().endReadPages());
    return ChartData(read, max, chartDataEntries(book, records), records);
}

ChartData ChartDataBuilder::updatedChartData(const Book& book, QList<Progress> progresses, qint64 newValue,
                                             const QDateTime& day) const {
    // Moves the end of the first record found on that day and keeps its start; without such a
    // record the list stays as it was.
    for (Progress& progress : progresses) {
        if (m_calendar.isSameDay(progress.date(), day)) {
            progress.setEndReadPages(static_cast<double>(newValue));
            break;
        }
    }
    const qint64 max = maxPages(book);
    // The count follows the first record, not necessarily the edited one, so correcting an earlier
    // day changes a bar but not the total.
    const qint64 read = pagesRead(max, progresses.isEmpty() ? 0.0 : progresses.first().endReadPages());
    return ChartData(read, max, chartDataEntries(book, progresses), progresses);
}

ChartData ChartDataBuilder::updatedChartData(const Book& book, QList<Progress> progresses,
                                             ReadStatus newReadStatus) const {
    std::stable_sort(progresses.begin(), progresses.end(),
                     [](const Progress& a, const Progress& b) { return a.date() > b.date(); });
    const qint64 max = maxPages(book);
    qint64 read = 0;
    switch (newReadStatus) {
    case ReadStatus::toRead:
        return toReadChartData(book);
    case ReadStatus::reading:
        // Unlike pagesRead, this does not cap the count at the page count.
        read = progresses.isEmpty() ? 0 : wholePages(progresses.first().endReadPages());
        break;
    case ReadStatus::read:
        if (progresses.isEmpty()) {
            progresses.append(newRecord(book, 0, static_cast<double>(max)));
        } else if (m_calendar.isDateInToday(progresses.first().date())) {
            progresses.first().setEndReadPages(static_cast<double>(max));
        } else {
            // Finishing on a new day adds a record for the remaining pages, while a record already
            // dated today just has its end moved, which keeps one record for the day.
            progresses.prepend(newRecord(book, progresses.first().endReadPages(), static_cast<double>(max)));
        }
        read = wholePages(progresses.first().endReadPages());
        break;
    }
    return ChartData(read, max, chartDataEntries(book, progresses), progresses);
}

QList<ChartDataEntry> ChartDataBuilder::chartDataEntries(const Book& book,
                                                         const QList<Progress>& progresses) const {
    // Records with negative or undefined pages, or without a date, get no bar.
    QList<Progress> days;
    for (const Progress& progress : progresses) {
        if (pagesOf(progress) >= 0 && progress.date().isValid())
            days.append(progress);
    }

    if (!days.isEmpty()) {
        const auto latest =
            std::max_element(days.cbegin(), days.cend(),
                             [](const Progress& a, const Progress& b) { return a.date() < b.date(); });
        const QDateTime latestDate = latest->date();
        // The window counts back from the latest record, not from today, and includes both ends,
        // hence the minus one: a span of 7 days ending on the 10th starts on the 4th. The latest
        // record survives the removal, so the search for the earliest one below has an element to
        // find.
        if (const auto windowStart = m_calendar.addingDays(-(maximumSpanDays - 1), latestDate)) {
            const QDate firstDay = m_calendar.day(*windowStart);
            days.removeIf(
                [&](const Progress& progress) { return m_calendar.day(progress.date()) < firstDay; });
        }
        const auto earliest =
            std::min_element(days.cbegin(), days.cend(),
                             [](const Progress& a, const Progress& b) { return a.date() < b.date(); });
        const QDateTime earliestDate = earliest->date();
        if (!m_calendar.isSameDay(earliestDate, latestDate)) {
            QSet<QDate> present;
            for (const Progress& progress : days)
                present.insert(m_calendar.day(progress.date()));
            const QDate lastDay = m_calendar.day(latestDate);
            // Adds an empty record for each day without one: records on the 1st and 4th gain the
            // 2nd and 3rd. The bound on the offset ends the loop even if the window could not be
            // computed above.
            for (qint64 offset = 1; offset <= maximumSpanDays; ++offset) {
                const auto date = m_calendar.addingDays(offset, earliestDate);
                if (!date)
                    break;
                const QDate day = m_calendar.day(*date);
                if (!present.contains(day)) {
                    days.append(Progress(platform::makeUuidString(), book.id, *date, 0, 0));
                    present.insert(day);
                }
                if (day >= lastDay)
                    break;
            }
        }
    }

    // The filled-in days were appended at the end; the trimming and padding below need the oldest
    // day first.
    std::stable_sort(days.begin(), days.end(),
                     [](const Progress& a, const Progress& b) { return a.date() < b.date(); });

    // Days after the last one with reading are not shown.
    for (qsizetype i = days.size() - 1; i >= 0; --i) {
        // Pages of 10, 0, 5, 0, 0 become 10, 0, 5. When no day has reading, nothing is removed, so
        // an unread book keeps its bars.
        if (pagesOf(days[i]) > 0) {
            days.remove(i + 1, days.size() - (i + 1));
            break;
        }
    }

    if (!days.isEmpty() && days.size() < minimumBarCount) {
        const Progress first = days.first();
        const qsizetype missing = minimumBarCount - days.size();
        QList<Progress> padding;
        // Counts down so that the padding is in date order: with two bars missing before the 10th,
        // the 8th comes first, then the 9th. Start and end are equal, so these bars show 0 pages.
        for (qsizetype i = missing; i >= 1; --i) {
            if (const auto date = m_calendar.addingDays(-i, first.date()))
                padding.append(Progress(platform::makeUuidString(), first.bookId(), *date,
                                        first.startReadPages(), first.startReadPages()));
        }
        days = padding + days;
    }

    double maxValue = 0;
    for (const Progress& progress : days)
        maxValue = std::max(maxValue, std::clamp(pagesOf(progress), 0.0, pageLimit));

    QList<ChartDataEntry> entries;
    entries.reserve(days.size());
    for (const Progress& progress : days)
        entries.append(chartDataEntry(progress, static_cast<float>(maxValue)));
    return entries;
}

ChartDataEntry ChartDataBuilder::chartDataEntry(const Progress& progress, float maxValue) const {
    const qint64 pages = wholePages(pagesOf(progress));
    float height = 0;
    // A chart without reading has a maximum of 0, and its bars stay at height 0 instead of
    // dividing by it. Otherwise the tallest day sets the scale: 20 pages against a maximum of 80
    // give 0.25.
    if (maxValue > 0)
        height = std::clamp(static_cast<float>(pages) / maxValue, 0.0f, 1.0f);
    return ChartDataEntry(Colors::defaultTintColor(), Colors::label(), height, QString::number(pages),
                          m_calendar.dayMonthTitle(progress.date()));
}

} // namespace shelvara
