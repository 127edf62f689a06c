/*
 * Checks how stored books and reading records become the values the widgets display. Book and
 * record builders feed fromBook(), and tables of cases compare the resulting page counts,
 * fractions, texts and links. Much of the attention goes to stored values that are missing or out
 * of range, which must come out as finite, displayable numbers. The stand-by entries and the links
 * that open a book are checked as well.
 */
#include "widgets/BookProgressProvider.h"
#include "widgets/BookQuoteProvider.h"
#include "widgets/BookViewModel.h"
#include "widgets/QuoteViewModel.h"

#include <QImage>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace shelvara;

namespace {

// The page count is 64 bits wide as in the stored book, while the view model holds an int, so
// cases can pass counts that do not fit.
Book book(ReadStatus status, std::optional<qint64> pages) {
    Book made(std::optional<QString>(QStringLiteral("B1")), nullptr);
    made.title = QStringLiteral("Dune");
    made.readStatus = status;
    made.pageCount = pages;
    return made;
}

// Makes a record from page 0 to the given page, for the same book identifier that book() uses. It
// returns an optional so that it can stand beside std::nullopt in a conditional expression.
std::optional<Progress> endingAt(double page) {
    return Progress(QStringLiteral("P1"), QStringLiteral("B1"), QDateTime(QDate(2024, 3, 1), QTime(12, 0), Qt::UTC), 0, page);
}

} // namespace

TEST(BookViewModel, PagesReadAndFractionFollowTheStatusThePageCountAndTheLatestRecord) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double infinity = std::numeric_limits<double>::infinity();
    struct Case {
        const char* label;
        ReadStatus status;
        std::optional<qint64> pages;
        std::optional<double> endPage;
        std::optional<int> expectedPages;
        int readPages;
        float fraction;
    };
    // The status decides first: a read book has fraction 1 even without a page count, and a book
    // to read has 0 even with records. While reading, the end page is cut to a whole number and
    // divided by the count, so 50.9 of 200 becomes 50 and 0.25. Negative and NaN end pages become
    // 0, and values too large for an int stop at 2147483647. A negative page count is treated as
    // unknown, whereas 0 stays a known count.
    const Case cases[] = {
        {"read, no record: the whole book", ReadStatus::read, 320, std::nullopt, 320, 320, 1},
        {"read without page count", ReadStatus::read, std::nullopt, 40, std::nullopt, 0, 1},
        {"reading, record truncated", ReadStatus::reading, 200, 50.9, 200, 50, 0.25f},
        {"reading without page count", ReadStatus::reading, std::nullopt, 50, std::nullopt, 50, 0},
        {"reading with page count 0", ReadStatus::reading, 0, 50, 0, 50, 0},
        {"reading without record", ReadStatus::reading, 200, std::nullopt, 200, 0, 0},
        {"to read with records", ReadStatus::toRead, 200, 80, 200, 80, 0},
        // Stored values out of range.
        {"reading past the last page: a finished fraction", ReadStatus::reading, 200, 260, 200, 260, 1},
        {"negative end page", ReadStatus::reading, 200, -20, 200, 0, 0},
        {"end page not a number", ReadStatus::reading, 200, nan, 200, 0, 0},
        {"end page infinite", ReadStatus::reading, 200, infinity, 200, std::numeric_limits<int>::max(), 1},
        {"negative page count is none", ReadStatus::reading, -5, 10, std::nullopt, 10, 0},
        {"huge page count stops at the largest int", ReadStatus::read, qint64(1) << 40, std::nullopt,
         std::numeric_limits<int>::max(), std::numeric_limits<int>::max(), 1},
    };
    for (const Case& entry : cases) {
        const auto model = BookViewModel::fromBook(book(entry.status, entry.pages), QImage(),
                                                   entry.endPage ? endingAt(*entry.endPage) : std::nullopt);
        // Comparing the optionals directly tells an unknown count from a count of 0.
        EXPECT_EQ(model.pages, entry.expectedPages) << entry.label;
        EXPECT_EQ(model.readPages, entry.readPages) << entry.label;
        EXPECT_FLOAT_EQ(model.readingFraction(), entry.fraction) << entry.label;
        EXPECT_TRUE(std::isfinite(model.readingFraction())) << entry.label;
    }
}

TEST(BookViewModel, CarriesTheBooksTextsListStatusRatingAndCover) {
    Book stored = book(ReadStatus::reading, 300);
    // The second author has no last name, so the joined text must not gain a trailing space after
    // "Brian".
    stored.authorList = {Author(QStringLiteral("A1"), QStringLiteral("Frank"), QStringLiteral("Herbert")),
                         Author(QStringLiteral("A2"), QStringLiteral("Brian"), std::nullopt)};
    stored.state = BookState::wishlist;
    stored.averageRating = 4.5;
    QImage cover(45, 60, QImage::Format_RGB32);
    // A QImage made from a size has uninitialized pixels, so it is filled before use.
    cover.fill(Qt::red);

    const auto model = BookViewModel::fromBook(stored, cover, std::nullopt);
    EXPECT_EQ(model.id, u"B1");
    EXPECT_EQ(model.title, u"Dune");
    EXPECT_EQ(model.authors, u"Frank Herbert, Brian"_qs);
    EXPECT_EQ(model.state, BookState::wishlist);
    EXPECT_EQ(model.readStatus, ReadStatus::reading);
    EXPECT_EQ(model.rating, 4.5);
    ASSERT_TRUE(model.image.has_value());
    EXPECT_EQ(model.image->size(), QSize(45, 60));

    // No title, no authors, no rating, no picture.
    Book bare(std::optional<QString>(QStringLiteral("B2")), nullptr);
    // A null QImage means there is no cover and must become an empty optional, which is how the
    // views decide whether to draw one.
    const auto plain = BookViewModel::fromBook(bare, QImage(), std::nullopt);
    // An untitled book is named by a single dash here, while the quote model uses three; the two
    // are easy to mix up.
    EXPECT_EQ(plain.title, u"-");
    EXPECT_FALSE(plain.authors.has_value());
    EXPECT_FALSE(plain.rating.has_value());
    EXPECT_FALSE(plain.image.has_value());
    EXPECT_EQ(plain.state, BookState::none);
}

TEST(BookViewModel, TheStandByEntriesShowDashesWithoutQuoteOrImage) {
    const BookViewModel mock = BookProgressProvider::standByBook();
    EXPECT_EQ(mock.id, u"id");
    EXPECT_EQ(mock.title, u"---");
    // These four are optionals, so this checks that none holds a value, not that the values are
    // zero.
    EXPECT_FALSE(mock.image || mock.authors || mock.pages || mock.rating);
    EXPECT_EQ(mock.state, BookState::none);
    EXPECT_EQ(mock.readStatus, ReadStatus::toRead);
    EXPECT_EQ(mock.readPages, 0);
    EXPECT_EQ(mock.readingFraction(), 0);

    const QuoteViewModel quote = BookQuoteProvider::standByQuote();
    EXPECT_EQ(quote.bookId, u"id");
    EXPECT_EQ(quote.bookName, u"---");
    EXPECT_FALSE(quote.quote.has_value());
}

TEST(QuoteViewModel, NamesAnUntitledBookWithDashes) {
    Book stored = book(ReadStatus::read, 100);
    EXPECT_EQ(QuoteViewModel::fromBook(stored, u"A quote"_qs).bookName, u"Dune");
    // Reuses the book from above with its title removed, so that the changed name can have no
    // other cause.
    stored.title.reset();
    const auto untitled = QuoteViewModel::fromBook(stored, std::nullopt);
    EXPECT_EQ(untitled.bookName, u"---");
    EXPECT_EQ(untitled.bookId, u"B1");
    EXPECT_FALSE(untitled.quote.has_value());
}

TEST(BookViewModel, TheBookLinkEncodesTheIdentifierAsTheApplicationReadsIt) {
    struct Case {
        QString id;
        std::optional<QString> link; // nullopt: no link
    };
    // Reserved characters are percent-encoded: & becomes %26 and = becomes %3D, which keeps
    // "a&id=b" a single id value. Other letters are encoded as their UTF-8 bytes, so Ü gives
    // %C3%9C, while the plain n stays as it is. Blank identifiers, one with a line break and one
    // of 300 characters are refused.
    const Case cases[] = {
        {u"id"_qs, u"shelvara://book?id=id"_qs},
        {u"0f8fad5b-d9cb-469f-a165-70867728950e"_qs,
         u"shelvara://book?id=0f8fad5b-d9cb-469f-a165-70867728950e"_qs},
        {u"9780441013593"_qs, u"shelvara://book?id=9780441013593"_qs},
        // Characters that would change the link's meaning are encoded, so they cannot add parameters.
        {u"a&id=b"_qs, u"shelvara://book?id=a%26id%3Db"_qs},
        {u"x y#z?"_qs, u"shelvara://book?id=x%20y%23z%3F"_qs},
        {u"Ünï"_qs, u"shelvara://book?id=%C3%9Cn%C3%AF"_qs},
        // Identifiers the application refuses make no link.
        {u""_qs, std::nullopt},
        {u"   "_qs, std::nullopt},
        {u"a\nb"_qs, std::nullopt},
        {QString(300, u'a'), std::nullopt},
    };
    for (const Case& entry : cases) {
        BookViewModel model;
        model.id = entry.id;
        const QuoteViewModel quote{entry.id, u"T"_qs, std::nullopt};
        const auto link = model.bookURL();
        ASSERT_EQ(link.has_value(), entry.link.has_value()) << entry.id.toStdString();
        // Both models must build the same link for an identifier. Comparing optionals also
        // requires them to refuse the same ones.
        EXPECT_EQ(quote.bookURL(), link) << entry.id.toStdString();
        if (link) {
            // The default form of toString() decodes some escapes for reading, so the fully
            // encoded form is needed to see what the link really contains.
            EXPECT_EQ(link->toString(QUrl::FullyEncoded), *entry.link);
        }
    }
}
