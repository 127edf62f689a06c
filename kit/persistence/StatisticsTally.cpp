/*
 * Fills and combines the library's counts. A book passes through count(), which files it once by
 * state and once by read status, then hands a dated read book to addFinished(). merge() feeds its
 * months through that same method, so the yearly map grows in one place. The two lookups leave the
 * map untouched.
 */
#include "kit/persistence/StatisticsTally.h"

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
        if (!end || !end->isValid())
            continue;
        // The time zone decides the month: an end at 23:30 UTC on 31 December 2023 falls in
        // January 2024 for a reader at UTC+1.
        tally.addFinished(end->toTimeZone(timeZone).date(), 1);
    }
    return tally;
}

void StatisticsTally::addFinished(const QDate& day, qsizetype books) {
    if (!day.isValid())
        return;
    auto [entry, added] = finished.try_emplace(day.year());
    if (added)
        entry->second.fill(0);
    // Months count from 1 and the array from 0, so March goes to index 2.
    entry->second[size_t(day.month() - 1)] += books;
}

void StatisticsTally::merge(const StatisticsTally& other) {
    library += other.library;
    wishlist += other.wishlist;
    toRead += other.toRead;
    reading += other.reading;
    read += other.read;
    // Day 1 stands for the whole month. Empty months are skipped.
    for (const auto& [year, months] : other.finished)
        for (size_t month = 0; month < months.size(); ++month)
            if (months[month] != 0)
                addFinished(QDate(year, int(month) + 1, 1), months[month]);
}

qsizetype StatisticsTally::finishedIn(int year) const {
    const auto found = finished.find(year);
    if (found == finished.end())
        return 0;
    // The qsizetype start value keeps the sum from being narrowed to int.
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
