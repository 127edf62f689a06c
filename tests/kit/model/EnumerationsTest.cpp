/*
 * Fixes the raw values, text keys and symbol names behind the model's enumerations, together with
 * a few small value types. Conversion is tested in both directions: a raw value must lead back to
 * its enumerator, and an unknown one must give nothing instead of a default. A changed raw value
 * fails here even when both directions still agree, because many of the expected values are
 * written out literally.
 */
#include "kit/model/BookCell.h"
#include "kit/model/BookListType.h"
#include "kit/model/BookState.h"
#include "kit/model/ChartData.h"
#include "kit/model/ImageHelpers.h"
#include "kit/model/OperativeSystem.h"
#include "kit/model/ReadFilter.h"
#include "kit/model/ReadStatus.h"
#include "kit/model/SortType.h"
#include "platform/core/Localized.h"

#include <gtest/gtest.h>

using namespace shelvara;

TEST(BookState, RawValuesMatchExactly) {
    for (BookState state : {BookState::none, BookState::wishlist, BookState::library})
        EXPECT_EQ(bookStateFromRawValue(rawValue(state)), state);
    // The raw text differs from the enumerator's name, so "LIBRARY" is rejected below. The round
    // trip above would not notice a renamed raw value, but this line does.
    EXPECT_EQ(rawValue(BookState::library), QStringLiteral("BOOKSHELF"));
    for (const char* other : {"bookshelf", "", "LIBRARY", "SHELF", " NONE"})
        EXPECT_EQ(bookStateFromRawValue(QString::fromUtf8(other)), std::nullopt) << other;
}

TEST(ReadStatus, RawValuesMatchExactly) {
    EXPECT_EQ(rawValue(ReadStatus::toRead), QStringLiteral("to-read"));
    EXPECT_EQ(rawValue(ReadStatus::reading), QStringLiteral("reading"));
    EXPECT_EQ(rawValue(ReadStatus::read), QStringLiteral("read"));
    for (ReadStatus status : {ReadStatus::toRead, ReadStatus::reading, ReadStatus::read})
        EXPECT_EQ(readStatusFromRawValue(rawValue(status)), status);
    // Near misses in case or punctuation are refused: matching is exact, with no trimming or
    // folding.
    for (const char* other : {"to read", "To-read", "READ", ""})
        EXPECT_EQ(readStatusFromRawValue(QString::fromUtf8(other)), std::nullopt) << other;
}

TEST(BookCell, RawValuesKeysAndSymbols) {
    struct Case {
        BookCell cell;
        qint64 raw;
        const char* key;
        const char* symbol;
    };
    // The raw numbers run from 0 to 4, so the 5 and -1 tried after the loop lie just outside the
    // range on either side.
    const Case cases[] = {
        {BookCell::standard, 0, "StandardLayout", "rectangle"},
        {BookCell::compact, 1, "CompactLayout", "rectangle.grid.1x2"},
        {BookCell::littleCard, 2, "LittleCardLayout", "rectangle.grid.3x2"},
        {BookCell::bigCard, 3, "BigCardLayout", "rectangle.grid.2x2"},
        {BookCell::list, 4, "ListLayout", "list.dash"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(rawValue(c.cell), c.raw);
        EXPECT_EQ(bookCellFromRawValue(c.raw), c.cell);
        EXPECT_EQ(localizedStringKey(c.cell), QString::fromUtf8(c.key));
        // Compared with a lookup of the same key rather than a fixed text, so the check holds
        // whatever language is active.
        EXPECT_EQ(localizedString(c.cell), platform::Localized::string(QString::fromUtf8(c.key)));
        EXPECT_EQ(symbolName(c.cell), QString::fromUtf8(c.symbol));
        // Shows that the symbol name really leads to an image, which comparing strings alone
        // cannot prove.
        EXPECT_TRUE(image(c.cell).has_value()) << c.symbol;
    }
    EXPECT_EQ(bookCellFromRawValue(5), std::nullopt);
    EXPECT_EQ(bookCellFromRawValue(-1), std::nullopt);
}

TEST(BookListType, CarriesTheTagOrSeries) {
    const BookListType tag = BookListType::tag(QStringLiteral("t1"), QStringLiteral("Fun"));
    EXPECT_EQ(tag.kind(), BookListType::Kind::tag);
    EXPECT_EQ(tag.id(), QStringLiteral("t1"));
    EXPECT_EQ(tag.name(), QStringLiteral("Fun"));
    EXPECT_EQ(BookListType::series(QStringLiteral("s"), QStringLiteral("Saga")).kind(),
              BookListType::Kind::series);
    EXPECT_EQ(BookListType::reading().kind(), BookListType::Kind::reading);
    // Kinds other than tag and series have nothing to identify, and for the library list the
    // identifier is empty.
    EXPECT_TRUE(BookListType::library().id().isEmpty());
}

TEST(SortType, RawValuesAndKeys) {
    // The order is significant: a key's index is also the raw value of its sort type, so Title is
    // 0 and Rating is 6.
    const char* keys[] = {"Title",       "AuthorList",  "Series", "InsertionDate",
                          "ReleaseDate", "ReadingDate", "Rating"};
    // Stops the test on a mismatch, because the loop uses the same index for the keys and would
    // otherwise read past their end.
    ASSERT_EQ(allSortTypes.size(), 7u);
    for (size_t i = 0; i < allSortTypes.size(); ++i) {
        EXPECT_EQ(rawValue(allSortTypes[i]), qint64(i));
        EXPECT_EQ(sortTypeFromRawValue(qint64(i)), allSortTypes[i]);
        EXPECT_EQ(localizedStringKey(allSortTypes[i]), QString::fromUtf8(keys[i]));
        EXPECT_EQ(localizedString(allSortTypes[i]), platform::Localized::string(QString::fromUtf8(keys[i])));
    }
    EXPECT_EQ(sortTypeFromRawValue(7), std::nullopt);
    EXPECT_EQ(sortTypeFromRawValue(-1), std::nullopt);
}

TEST(ReadFilter, RawValues) {
    const char* raws[] = {"ReadFilterAll", "ReadFilterRead", "ReadFilterReading", "ReadFilterNotRead"};
    for (size_t i = 0; i < allReadFilters.size(); ++i) {
        EXPECT_EQ(rawValue(allReadFilters[i]), QString::fromUtf8(raws[i]));
        EXPECT_EQ(readFilterFromRawValue(QString::fromUtf8(raws[i])), allReadFilters[i]);
    }
    EXPECT_EQ(readFilterFromRawValue(QStringLiteral("readfilterall")), std::nullopt);
}

// Values must match exactly, and 0.3 is not rounded to the nearby 0.25. Plain equality works on
// these doubles because quarters have an exact binary form.
TEST(JPEGQuality, RawValues) {
    EXPECT_EQ(jpegQualityFromRawValue(1.0), JPEGQuality::highest);
    EXPECT_EQ(jpegQualityFromRawValue(0.0), JPEGQuality::lowest);
    EXPECT_EQ(jpegQualityFromRawValue(0.25), JPEGQuality::low);
    EXPECT_EQ(jpegQualityFromRawValue(0.3), std::nullopt);
    EXPECT_EQ(rawValue(JPEGQuality::high), 0.75);
    EXPECT_EQ(rawValue(JPEGQuality::medium), 0.5);
}

TEST(OperativeSystem, DesktopFamily) {
    EXPECT_EQ(currentOperativeSystem(), OperativeSystem::macOS);
}

TEST(ChartData, MostRecentProgressIsTheFirstRecord) {
    // With no progress records there is no most recent one, and the result is absent.
    const ChartData empty(0, 100, {}, {});
    EXPECT_EQ(empty.mostRecentProgress(), std::nullopt);
    const Progress older(QStringLiteral("p1"), QStringLiteral("b"), QDateTime::fromMSecsSinceEpoch(1000), 0,
                         10);
    // Dated 9000 ms against 1000 ms for the other record, yet placed second in the chart below, so
    // choosing by date would return the wrong one.
    const Progress newer(QStringLiteral("p2"), QStringLiteral("b"), QDateTime::fromMSecsSinceEpoch(9000), 10,
                         20);
    // The first record counts as the most recent, whatever its date.
    const ChartData chart(
        20, 100, {ChartDataEntry(Qt::blue, Qt::black, 0.2f, QStringLiteral("10"), QStringLiteral("1 Jan"))},
        {older, newer});
    EXPECT_EQ(chart.mostRecentProgress(), older);
    EXPECT_EQ(chart.pagesRead(), 20);
    EXPECT_EQ(chart.maxPages(), 100);
    EXPECT_FLOAT_EQ(chart.chartDataEntry().first().height(), 0.2f);
    EXPECT_EQ(chart.chartDataEntry().first().textValue(), QStringLiteral("10"));
}
