#pragma once
// What the statistics screen shows of a library: the numbers of the five cards and how many read books
// were finished in each month of each year, in the reader's time zone. The store counts it with a few
// aggregate queries (BookStatisticsQuery); count() does the same over light books, one at a time. It stays
// small whatever the size of the library.

#include "kit/persistence/BookLite.h"

#include <QList>
#include <QTimeZone>
#include <array>
#include <map>

namespace shelvara {

struct StatisticsTally {
    using MonthCounts = std::array<qsizetype, 12>;

    qsizetype library = 0;
    qsizetype wishlist = 0;
    qsizetype toRead = 0;
    qsizetype reading = 0;
    // Every read book, with or without an end date.
    qsizetype read = 0;
    // The read books with an end date, by the year and then the month (January first) of that date.
    std::map<int, MonthCounts> finished;

    // Counts the books. The status counts take wishlist books too; a read book whose end date is missing or
    // not a valid moment is counted as read but finished in no month.
    static StatisticsTally count(const QList<BookLite>& books, const QTimeZone& timeZone);

    // Adds `books` finished on the day (nothing for a day that is not valid).
    void addFinished(const QDate& day, qsizetype books);
    // Adds the figures of another part of the library.
    void merge(const StatisticsTally& other);

    // The books finished in the year, and in each of its months (all 0 for a year without any).
    qsizetype finishedIn(int year) const;
    MonthCounts finishedByMonth(int year) const;

    bool operator==(const StatisticsTally& other) const = default;
};

} // namespace shelvara
