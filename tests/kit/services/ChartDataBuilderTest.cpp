/*
 * Checks how reading records become the data of a progress chart: the list of records, the page
 * reached and one bar per day or record. The calendar is given a fixed clock, zone and locale, so
 * titles and day counts are the same on any machine. Tests go through chartData for a first load,
 * updatedChartData for a change of status or of a day's pages, and chartDataEntries for the bars
 * alone. Records come back latest first, while bars run from the oldest day to the newest.
 */
#include "kit/services/ChartDataBuilder.h"

#include "Printers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace shelvara;

namespace {

// Has to stay above the fixed moment below, which is built from it: objects at namespace scope in
// one file are initialised in the order they are written.
const QTimeZone rome("Europe/Rome");
// A fixed "now": 15 March 2024, 14:30 in Rome.
const QDateTime now(QDate(2024, 3, 15), QTime(14, 30), rome);

// The clock captures its moment by value because the calendar goes on calling it after this
// function has returned.
UserCalendar fixedCalendar(QDateTime at = now) {
    return UserCalendar([at] { return at; }, rome, QLocale(QLocale::English, QLocale::UnitedStates));
}

// Carries the same identifier as the records made below. An absent page count stands for a book of
// unknown length.
Book makeBook(std::optional<qint64> pageCount) {
    Book book(QStringLiteral("BOOK-1"), nullptr);
    book.pageCount = pageCount;
    return book;
}

// Counts back in calendar dates and then sets the time, so a clock change in between cannot shift
// the hour. For example, 1 gives 14 March at 9:00.
QDateTime daysAgo(int days, QTime time = QTime(9, 0)) {
    return QDateTime(now.date().addDays(-days), time, rome);
}

// The pages of a record are its end minus its start, so 20 to 30 is ten pages. Nothing stops the
// end from being lower, which some cases rely on.
Progress record(QDateTime date, double start, double end, QString id = QStringLiteral("R")) {
    return Progress(std::move(id), QStringLiteral("BOOK-1"), std::move(date), start, end);
}

QList<float> heights(const QList<ChartDataEntry>& bars) {
    QList<float> out;
    for (const ChartDataEntry& bar : bars)
        out.append(bar.height());
    return out;
}

} // namespace

TEST(ChartDataBuilder, ToReadBookGivesFourEmptyWeeksEndingToday) {
    const ChartDataBuilder builder(fixedCalendar());
    // The same expectations hold for a first load and for a change of status: a book still to be
    // read ignores its record of 50 pages and gets one new record dated now.
    for (const ChartData& chart :
         {builder.chartData(makeBook(300), ReadStatus::toRead, {record(daysAgo(1), 0, 50)}),
          builder.updatedChartData(makeBook(300), {record(daysAgo(1), 0, 50)}, ReadStatus::toRead)}) {
        EXPECT_EQ(chart.pagesRead(), 0);
        EXPECT_EQ(chart.maxPages(), 300);
        ASSERT_EQ(chart.progresses().size(), 1);
        EXPECT_EQ(chart.progresses().first().date(), now);
        EXPECT_EQ(chart.progresses().first().bookId(), QStringLiteral("BOOK-1"));
        ASSERT_EQ(chart.chartDataEntry().size(), 28);
        for (const ChartDataEntry& bar : chart.chartDataEntry()) {
            EXPECT_EQ(bar.height(), 0.0f);
            EXPECT_EQ(bar.textValue(), QStringLiteral("0"));
        }
        EXPECT_EQ(chart.chartDataEntry().last().title(), QStringLiteral("03/15"));
        // The 28 bars include today, so the first is 27 days before 15 March. February has 29 days
        // in 2024, which gives the 17th.
        EXPECT_EQ(chart.chartDataEntry().first().title(), QStringLiteral("02/17"));
    }
}

TEST(ChartDataBuilder, ReadingBookTrimsEmptyDaysAfterTheLastReadingAndAddsTodaysRecord) {
    const ChartDataBuilder builder(fixedCalendar());
    const ChartData chart =
        builder.chartData(makeBook(200), ReadStatus::reading, {record(daysAgo(2), 20, 30)});

    ASSERT_EQ(chart.progresses().size(), 2);
    // The added record comes first because it is the latest. It starts and ends on page 30, where
    // the last reading stopped, so it adds no pages.
    const Progress today = chart.progresses().first();
    EXPECT_EQ(today.date(), now);
    EXPECT_EQ(today.startReadPages(), 30);
    EXPECT_EQ(today.endReadPages(), 30);
    EXPECT_NE(today.id(), QStringLiteral("R"));
    // This is the page reached, 30, whereas the bar below shows the pages of the record, 30 - 20 =
    // 10.
    EXPECT_EQ(chart.pagesRead(), 30);

    ASSERT_EQ(chart.chartDataEntry().size(), 28);
    const ChartDataEntry& last = chart.chartDataEntry().last();
    EXPECT_EQ(last.height(), 1.0f);
    EXPECT_EQ(last.textValue(), QStringLiteral("10"));
    // The empty bars of today and yesterday are dropped, so the chart ends on the day of the last
    // reading. The 28 bars are then counted back from there, and the first one moves to 15
    // February.
    EXPECT_EQ(last.title(), QStringLiteral("03/13"));
    for (qsizetype i = 0; i < 27; ++i) {
        EXPECT_EQ(chart.chartDataEntry()[i].height(), 0.0f) << i;
        EXPECT_EQ(chart.chartDataEntry()[i].textValue(), QStringLiteral("0")) << i;
    }
    EXPECT_EQ(chart.chartDataEntry().first().title(), QStringLiteral("02/15"));
}

TEST(ChartDataBuilder, BarsFillMissingDaysAndNormaliseAgainstTheBusiestDay) {
    const ChartDataBuilder builder(fixedCalendar());
    struct Case {
        const char* name;
        QList<Progress> records;
        // From the oldest to the newest of the final bars.
        QList<float> lastHeights;
        qsizetype barCount;
    };
    // In the first case the days have 10, 0 and 5 pages; divided by the busiest day's 10 they give
    // 1, 0 and 0.5. Two records on one day are ordered by time, so the 8 pages read at 8:00 come
    // before the 4 read at 18:00. A span of 28 days or more gets no padding: 27 days ago gives 28
    // bars and 39 days ago gives 40, counting both ends.
    const Case cases[] = {
        {"days 1 and 3", {record(daysAgo(1), 10, 15), record(daysAgo(3), 0, 10)}, {1.0f, 0.0f, 0.5f}, 28},
        {"two records on one day stay two bars",
         {record(daysAgo(0, QTime(18, 0)), 0, 4), record(daysAgo(0, QTime(8, 0)), 0, 8)},
         {1.0f, 0.5f},
         28},
        {"negative pages get no bar", {record(daysAgo(0), 40, 10), record(daysAgo(1), 0, 10)}, {1.0f}, 28},
        {"a record of exactly four weeks is not padded",
         {record(daysAgo(0), 0, 5), record(daysAgo(27), 0, 10)},
         {0.0f, 0.5f},
         28},
        {"40 days are neither padded nor cut",
         {record(daysAgo(0), 0, 5), record(daysAgo(39), 0, 10)},
         {0.0f, 0.5f},
         40},
    };
    for (const Case& c : cases) {
        const QList<ChartDataEntry> bars = builder.chartDataEntries(makeBook(100), c.records);
        EXPECT_EQ(bars.size(), c.barCount) << c.name;
        // Padding goes in front of the records, so comparing the tail is enough to check the bars
        // that matter.
        EXPECT_EQ(heights(bars).last(c.lastHeights.size()), c.lastHeights) << c.name;
    }
    const QList<ChartDataEntry> span =
        builder.chartDataEntries(makeBook(100), {record(daysAgo(0), 0, 5), record(daysAgo(39), 0, 10)});
    EXPECT_EQ(span.first().height(), 1.0f);
    // The month has two digits but the day is not padded: 39 days before 15 March is 5 February.
    EXPECT_EQ(span.first().title(), QStringLiteral("02/5"));
}

TEST(ChartDataBuilder, RecordWithNegativePagesStaysInTheProgresses) {
    const ChartDataBuilder builder(fixedCalendar());
    const ChartData chart = builder.chartData(makeBook(100), ReadStatus::reading,
                                              {record(daysAgo(0), 50, 40), record(daysAgo(1), 0, 50)});
    EXPECT_EQ(chart.progresses().size(), 2);
    // The page reached is taken from the latest record, even though the day before had got to page
    // 50.
    EXPECT_EQ(chart.pagesRead(), 40);
    EXPECT_EQ(chart.chartDataEntry().size(), 28);
    // Today's record runs backwards, from 50 to 40, and has no bar, so the chart ends yesterday.
    EXPECT_EQ(chart.chartDataEntry().last().title(), QStringLiteral("03/14"));
}

TEST(ChartDataBuilder, PaddingRepeatsTheStartPageOfTheFirstRecord) {
    const ChartDataBuilder builder(fixedCalendar());
    // Nothing read, so nothing is trimmed: the padding days copy the first record's start page.
    const ChartData chart =
        builder.chartData(makeBook(100), ReadStatus::reading, {record(daysAgo(0), 12, 12)});
    ASSERT_EQ(chart.chartDataEntry().size(), 28);
    EXPECT_EQ(chart.pagesRead(), 12);
    // With no pages on any day the highest value is 0. The heights must still be 0, not the NaN
    // that dividing 0 by 0 would give.
    EXPECT_EQ(heights(chart.chartDataEntry()), QList<float>(28, 0.0f));
}

TEST(ChartDataBuilder, ReadBookEndsAtThePageCount) {
    const ChartDataBuilder builder(fixedCalendar());
    const ChartData withRecords = builder.chartData(
        makeBook(250), ReadStatus::read, {record(daysAgo(0), 100, 180), record(daysAgo(3), 0, 100)});
    // The latest record is stretched from page 180 to the book's last page, so its bar shows 250 -
    // 100 = 150 pages.
    EXPECT_EQ(withRecords.progresses().first().endReadPages(), 250);
    EXPECT_EQ(withRecords.pagesRead(), 250);
    EXPECT_EQ(withRecords.chartDataEntry().last().textValue(), QStringLiteral("150"));

    // Without a page count there is no last page to move to: one record is still made, but it ends
    // at 0.
    const ChartData noRecords = builder.chartData(makeBook(std::nullopt), ReadStatus::read, {});
    ASSERT_EQ(noRecords.progresses().size(), 1);
    EXPECT_EQ(noRecords.progresses().first().endReadPages(), 0);
    EXPECT_EQ(noRecords.pagesRead(), 0);
    EXPECT_EQ(noRecords.maxPages(), 0);
}

TEST(ChartDataBuilder, EditingTodaysPagesIsLimitedByThePageCountOnlyUntilReading) {
    const ChartDataBuilder builder(fixedCalendar());
    const Book book = makeBook(100);
    // Loading adds a record for today that starts and ends on page 60. The edit below needs it, as
    // it changes an existing record and does not create one.
    const ChartData loaded = builder.chartData(book, ReadStatus::reading, {record(daysAgo(1), 0, 60)});

    const ChartData edited = builder.updatedChartData(book, loaded.progresses(), 120, now);
    // The record keeps the 120 pages typed in, and its bar shows 120 - 60 = 60. The page reached
    // is held at the book's 100 until the status is updated to reading, which then gives 120.
    EXPECT_EQ(edited.progresses().first().endReadPages(), 120);
    EXPECT_EQ(edited.progresses()[1].endReadPages(), 60);
    EXPECT_EQ(edited.pagesRead(), 100);
    EXPECT_EQ(edited.chartDataEntry().last().textValue(), QStringLiteral("60"));

    const ChartData reading = builder.updatedChartData(book, edited.progresses(), ReadStatus::reading);
    EXPECT_EQ(reading.pagesRead(), 120);

    // A day without a record changes nothing.
    const ChartData untouched = builder.updatedChartData(book, loaded.progresses(), 90, daysAgo(5));
    EXPECT_EQ(untouched.progresses(), loaded.progresses());
    EXPECT_EQ(untouched.pagesRead(), 60);

    // With no records there is nothing to edit, and the result has no bars at all rather than 28
    // empty ones.
    const ChartData empty = builder.updatedChartData(book, {}, 90, now);
    EXPECT_EQ(empty.pagesRead(), 0);
    EXPECT_TRUE(empty.chartDataEntry().isEmpty());
}

TEST(ChartDataBuilder, MarkingAsReadCompletesTheBook) {
    const ChartDataBuilder builder(fixedCalendar());
    const Book book = makeBook(300);

    // The latest record is from yesterday: a record for today runs from yesterday's end to the last page.
    const ChartData fromYesterday =
        builder.updatedChartData(book,
                                 {record(daysAgo(4), 0, 100, QStringLiteral("old")),
                                  record(daysAgo(1), 100, 180, QStringLiteral("y"))},
                                 ReadStatus::read);
    ASSERT_EQ(fromYesterday.progresses().size(), 3);
    EXPECT_EQ(fromYesterday.progresses()[0].date(), now);
    EXPECT_EQ(fromYesterday.progresses()[0].startReadPages(), 180);
    EXPECT_EQ(fromYesterday.progresses()[0].endReadPages(), 300);
    // The records went in oldest first and come back latest first, behind the new one.
    EXPECT_EQ(fromYesterday.progresses()[1].id(), QStringLiteral("y"));
    EXPECT_EQ(fromYesterday.progresses()[2].id(), QStringLiteral("old"));
    EXPECT_EQ(fromYesterday.pagesRead(), 300);

    const ChartData fromToday =
        builder.updatedChartData(book, {record(daysAgo(0), 100, 180, QStringLiteral("t"))}, ReadStatus::read);
    // A record from today is extended in place and keeps its identifier, so the day does not end
    // up with two.
    ASSERT_EQ(fromToday.progresses().size(), 1);
    EXPECT_EQ(fromToday.progresses()[0].id(), QStringLiteral("t"));
    EXPECT_EQ(fromToday.progresses()[0].endReadPages(), 300);

    const ChartData fromNothing = builder.updatedChartData(book, {}, ReadStatus::read);
    ASSERT_EQ(fromNothing.progresses().size(), 1);
    // With no earlier record to continue from, the whole book is counted as read today.
    EXPECT_EQ(fromNothing.progresses()[0].startReadPages(), 0);
    EXPECT_EQ(fromNothing.progresses()[0].endReadPages(), 300);
    EXPECT_EQ(fromNothing.chartDataEntry().last().height(), 1.0f);
}

TEST(ChartDataBuilder, PageValuesOutsideTheIntegerRangeAreClamped) {
    const ChartDataBuilder builder(fixedCalendar());
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();

    // Converting a NaN or an out-of-range double to an integer is undefined in C++, so these
    // values need handling before the cast. Fractions are cut towards zero: 12.9 gives 12 and
    // -12.9 gives -12.
    EXPECT_EQ(ChartDataBuilder::wholePages(nan), 0);
    EXPECT_EQ(ChartDataBuilder::wholePages(12.9), 12);
    EXPECT_EQ(ChartDataBuilder::wholePages(-12.9), -12);
    // Checks that the limit is very large without fixing its exact value.
    EXPECT_GT(ChartDataBuilder::wholePages(inf), qint64(1) << 50);
    EXPECT_LT(ChartDataBuilder::wholePages(-inf), -(qint64(1) << 50));
    EXPECT_EQ(ChartDataBuilder::wholePages(1e300), ChartDataBuilder::wholePages(inf));

    const ChartData chart = builder.chartData(makeBook(100), ReadStatus::reading,
                                              {record(daysAgo(0), 0, inf), record(daysAgo(1), nan, 5)});
    // The page reached is held at the page count, while the bar text below shows the full clamped
    // number. Yesterday's NaN start counts as 0.
    EXPECT_EQ(chart.pagesRead(), 100);
    ASSERT_EQ(chart.chartDataEntry().size(), 28);
    EXPECT_EQ(chart.chartDataEntry().last().height(), 1.0f);
    EXPECT_EQ(chart.chartDataEntry().last().textValue(), QString::number(ChartDataBuilder::wholePages(inf)));

    const ChartData unknown =
        builder.updatedChartData(makeBook(100), {record(daysAgo(0), 0, nan)}, ReadStatus::reading);
    EXPECT_EQ(unknown.pagesRead(), 0);
}

TEST(ChartDataBuilder, AFarAwayRecordDoesNotMakeYearsOfFillerDays) {
    const ChartDataBuilder builder(fixedCalendar());
    const QList<Progress> records{record(daysAgo(0), 40, 50), record(daysAgo(1), 30, 40),
                                  record(QDateTime(QDate(1990, 1, 1), QTime(12, 0), rome), 0, 30)};
    const ChartData chart = builder.chartData(makeBook(100), ReadStatus::reading, records);
    // The record from 1990 stays in the list but gets no bar; filling the gap up to it would take
    // more than 12,000 days.
    EXPECT_EQ(chart.progresses().size(), 3);
    ASSERT_EQ(chart.chartDataEntry().size(), 2 + 26); // the two recent days, padded
    // Both recent days have 10 pages. Had the old record's 30 pages counted as the busiest day,
    // these bars would be a third of the height.
    EXPECT_EQ(heights(chart.chartDataEntry()).last(2), (QList<float>{1.0f, 1.0f}));

    // A record exactly a year before the latest still has its bar, with every day in between.
    const QList<ChartDataEntry> year =
        builder.chartDataEntries(makeBook(100), {record(daysAgo(0), 0, 10), record(daysAgo(365), 0, 10)});
    // Both ends count, so records 365 days apart span 366 days, the longest span that is still
    // filled.
    EXPECT_EQ(year.size(), ChartDataBuilder::maximumSpanDays);
    EXPECT_EQ(year.first().height(), 1.0f);
}

TEST(ChartDataBuilder, DaysAreCalendarDaysAcrossADaylightSavingChange) {
    // Summer time starts in Rome on 31 March 2024: that day has 23 hours.
    const QDateTime april(QDate(2024, 4, 3), QTime(0, 30), rome);
    const ChartDataBuilder builder(fixedCalendar(april));
    // With the lost hour, exactly 96 hours lie between these records. Dividing by 24 would make
    // them four days apart, but their dates differ by five, and the chart needs six bars from 29
    // March to 3 April.
    const QList<Progress> records{record(QDateTime(QDate(2024, 4, 3), QTime(0, 30), rome), 0, 10),
                                  record(QDateTime(QDate(2024, 3, 29), QTime(23, 30), rome), 0, 10)};
    const QList<ChartDataEntry> bars = builder.chartDataEntries(makeBook(100), records);
    ASSERT_EQ(bars.size(), 28);
    QStringList titles;
    for (qsizetype i = bars.size() - 6; i < bars.size(); ++i)
        titles.append(bars[i].title());
    EXPECT_EQ(titles, (QStringList{"03/29", "03/30", "03/31", "04/1", "04/2", "04/3"}));
    EXPECT_EQ(heights(bars).last(6), (QList<float>{1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f}));
}

TEST(ChartDataBuilder, BarTitlesFollowTheLocale) {
    const UserCalendar german([] { return now; }, rome, QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(german.dayMonthTitle(now), QStringLiteral("15.03."));
    const UserCalendar italian([] { return now; }, rome, QLocale(QLocale::Italian, QLocale::Italy));
    // A day with one digit, 5 March, shows that this locale leaves the day unpadded but writes the
    // month with two digits.
    EXPECT_EQ(italian.dayMonthTitle(daysAgo(10)), QStringLiteral("5/03"));
}
