/*
 * Counts books by state, by read status and by the month they were finished in. State and read
 * status are counted independently, so one book can add to both. finished holds an entry just for
 * years with a dated read book; the two lookups answer zero for the others.
 */
#include "app/statistics/StatisticsTally.h"

#include <numeric>

namespace shelvara {

StatisticsTally StatisticsTally::count(const QList<BookLite>& books, const QTimeZone& timeZone) {
    StatisticsTally tally;
    for (const BookLite& book : books) {
        switch (book.state()) {
        case BookState::library:
            ++tally.library;
            break;
        case BookState::wishlist:
            ++tally.wishlist;
            break;
        case BookState::none:
            break;
        }
        switch (book.readStatus()) {
        case ReadStatus::toRead:
            ++tally.toRead;
            break;
        case ReadStatus::reading:
            ++tally.reading;
            break;
        case ReadStatus::read:
            ++tally.read;
            break;
        }
        if (book.readStatus() != ReadStatus::read)
            continue;
        const std::optional<QDateTime>& end = book.endReadingDate();
        // A read book without a usable end date still counts in read, so the sum over the years
        // can be smaller than read.
        if (!end || !end->isValid())
            continue;
        // The zone decides the year: an end at 23:30 UTC on 31 December falls in January of the
        // next year for a reader at UTC+1.
        const QDate day = end->toTimeZone(timeZone).date();
        if (!day.isValid())
            continue;
        auto [entry, added] = tally.finished.try_emplace(day.year());
        if (added)
            entry->second.fill(0);
        // QDate months run from 1 to 12 and the array from 0, so March goes to index 2.
        ++entry->second[size_t(day.month() - 1)];
    }
    return tally;
}

qsizetype StatisticsTally::finishedIn(int year) const {
    const auto found = finished.find(year);
    if (found == finished.end())
        return 0;
    return std::accumulate(found->second.begin(), found->second.end(), qsizetype(0));
}

StatisticsTally::MonthCounts StatisticsTally::finishedByMonth(int year) const {
    const auto found = finished.find(year);
    if (found != finished.end())
        return found->second;
    MonthCounts none;
    none.fill(0);
    return none;
}

} // namespace shelvara
