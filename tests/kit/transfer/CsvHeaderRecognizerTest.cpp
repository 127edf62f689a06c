// Reading a file's column names and the first guess of the column of each book field.

#include "kit/transfer/CsvHeaderRecognizer.h"
#include "GoodreadsFixtures.h"
#include "TestPrinters.h"
#include "kit/transfer/LocalImportServiceError.h"

#include <gtest/gtest.h>

using shelvara::CsvHeaderRecognizer;
using shelvara::ImportHeaders;
using shelvara::LocalImportServiceError;

namespace {

// The column names of a semicolon-separated export, 23 in all. The expectation in
// ExportHeaderMapsEveryField sets 17 of them and leaves out createdAt, updatedAt, id, tags, state
// and read.
const QString exportHeader = QStringLiteral(
    "createdAt;updatedAt;id;googleBooksId;goodreadsId;isbn10;isbn13;title;authors;language;publisher;"
    "categories;"
    "tags;releaseDate;startedReading;finishedReading;description;averageRating;pageCount;state;read;"
    "personalComment;readingStatus");

// Cuts at each separator without regard to quotes, so it suits only header texts in which no
// quoted name holds the separator.
QStringList split(const QString& text, QChar separator) {
    return text.split(separator);
}

} // namespace

// The separator is judged by the header line alone. In the second text the data row holds a comma
// ("B,C"), yet the header has only semicolons and must still give three names. In the third, the
// blank lines before the header are skipped, and a line with neither separator is one column.
TEST(CsvHeaders, CommaFirstThenSemicolon) {
    auto comma = CsvHeaderRecognizer::csvHeaders("title,author,isbn\nA,B,1");
    ASSERT_TRUE(comma.has_value());
    EXPECT_EQ(*comma, QStringList({"title", "author", "isbn"}));

    auto semicolon = CsvHeaderRecognizer::csvHeaders("title;author;isbn\nA;B,C;1");
    ASSERT_TRUE(semicolon.has_value());
    EXPECT_EQ(*semicolon, QStringList({"title", "author", "isbn"}));

    auto single = CsvHeaderRecognizer::csvHeaders("\n  \ntitle\nA");
    ASSERT_TRUE(single.has_value());
    EXPECT_EQ(*single, QStringList({"title"}));
}

// Quotes and blanks around a name stay in it, since the name must later find the same column
// again. MatchingIsExactUpToLetterCase shows the consequence: a quoted "Author" is not guessed for
// any field.
TEST(CsvHeaders, NamesComeBackAsCut) {
    auto headers = CsvHeaderRecognizer::csvHeaders("\"Title\", author ,x");
    ASSERT_TRUE(headers.has_value());
    EXPECT_EQ(*headers, QStringList({"\"Title\"", " author ", "x"}));
}

// If the mark stayed, the first name would be U+FEFF followed by "Book Id", which no longer equals
// the name in the file's rows or an alias.
TEST(CsvHeaders, ByteOrderMarkIsStripped) {
    auto headers = CsvHeaderRecognizer::csvHeaders(QByteArray("\xEF\xBB\xBF") +
                                                   transfertest::goodreadsHeader24.toUtf8());
    ASSERT_TRUE(headers.has_value());
    EXPECT_EQ(headers->first(), QStringLiteral("Book Id"));
    EXPECT_EQ(headers->size(), 24);
}

// Two failures are told apart: bytes that are not text give notCsvFile, while readable text
// without a non-blank line gives noHeaders.
TEST(CsvHeaders, BadBytesAreErrors) {
    struct Case {
        const char* name;
        QByteArray bytes;
        LocalImportServiceError expected;
    };
    const QByteArray binary =
        QByteArray::fromHex("89504e470d0a1a0a0000000d49484452000000100000001008060000001ff3ff61");
    // In latin1, truncatedUtf8 and nulBytes the header line itself can be read or starts well, so
    // the whole input has to be checked and not just its first line. The latin1 literal is cut
    // after \xF6 because the compiler would take the following "de" as more hex digits. The NUL
    // case gives its length, 12 + 1 + 3 = 16, as the array would otherwise end at the NUL.
    const Case cases[] = {
        {"latin1",
         QByteArray("Titel;Autor\nG\xF6"
                    "del;Escher"),
         LocalImportServiceError::notCsvFile},
        {"truncatedUtf8", QByteArray("title,author\nA,\xC3"), LocalImportServiceError::notCsvFile},
        {"binary", binary, LocalImportServiceError::notCsvFile},
        {"nulBytes", QByteArray("title,author\0x,y", 16), LocalImportServiceError::notCsvFile},
        {"empty", QByteArray(), LocalImportServiceError::noHeaders},
        {"blankLines", QByteArray("\n \t\r\n\n"), LocalImportServiceError::noHeaders},
        {"bomOnly", QByteArray("\xEF\xBB\xBF"), LocalImportServiceError::noHeaders},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto result = CsvHeaderRecognizer::csvHeaders(c.bytes);
        // Stops here when headers came back, because error() has a meaning only without a value.
        ASSERT_FALSE(result.has_value());
        EXPECT_TRUE(result.error().is(c.expected));
    }
}

// Whole objects are compared, so a column guessed for a field that is not set below fails too.
// Three names look alike here: the reading state must come from readingStatus and not from state
// or read.
TEST(FillImportHeaders, ExportHeaderMapsEveryField) {
    const ImportHeaders headers = CsvHeaderRecognizer::fillImportHeaders(split(exportHeader, u';'));
    ImportHeaders expected;
    expected.title = "title";
    expected.isbn10 = "isbn10";
    expected.isbn13 = "isbn13";
    expected.googleId = "googleBooksId";
    expected.goodreadId = "goodreadsId";
    expected.authorList = "authors";
    expected.language = "language";
    expected.categories = "categories";
    expected.publisher = "publisher";
    expected.releaseDate = "releaseDate";
    expected.description = "description";
    expected.rating = "averageRating";
    expected.pages = "pageCount";
    expected.readState = "readingStatus";
    expected.personalComment = "personalComment";
    expected.dateStartRead = "startedReading";
    expected.dateEndRead = "finishedReading";
    EXPECT_EQ(headers, expected);
}

// The three shapes must give one and the same guess. Fields not set here, such as the language,
// the categories and the start of reading, must stay without a column.
TEST(FillImportHeaders, GoodreadsHeaderShapes) {
    ImportHeaders expected;
    expected.title = "Title";
    expected.isbn10 = "ISBN";
    expected.isbn13 = "ISBN13";
    expected.goodreadId = "Book Id";
    expected.authorList = "Author";
    expected.publisher = "Publisher";
    expected.releaseDate = "Year Published";
    expected.rating = "My Rating"; // before Average Rating in the file
    expected.pages = "Number of Pages";
    expected.dateEndRead = "Date Read";
    for (const QString& header : {transfertest::goodreadsHeader24, transfertest::goodreadsHeaderNoAverage,
                                  transfertest::goodreadsHeaderOld}) {
        SCOPED_TRACE(header.toStdString());
        EXPECT_EQ(CsvHeaderRecognizer::fillImportHeaders(split(header, u',')), expected);
    }
}

// A name such as "ISBN13" belongs to one field, while "ISBN" can stand for either. The field's own
// name wins wherever it stands: in the last case "isbn" comes first in the file, but isbn10 still
// takes "ISBN10". With only the shared name, both fields point to the same column.
TEST(FillImportHeaders, OwnAliasBeatsSharedIsbnAlias) {
    const ImportHeaders both = CsvHeaderRecognizer::fillImportHeaders({"ISBN", "ISBN13"});
    EXPECT_EQ(both.isbn10, "ISBN");
    EXPECT_EQ(both.isbn13, "ISBN13");

    const ImportHeaders onlyShared = CsvHeaderRecognizer::fillImportHeaders({"Isbn"});
    EXPECT_EQ(onlyShared.isbn10, "Isbn");
    EXPECT_EQ(onlyShared.isbn13, "Isbn");

    const ImportHeaders hyphen = CsvHeaderRecognizer::fillImportHeaders({"isbn", "ISBN-13", "ISBN10"});
    EXPECT_EQ(hyphen.isbn10, "ISBN10");
    EXPECT_EQ(hyphen.isbn13, "ISBN-13");
}

// The guess keeps the file's spelling, so "TITLE" comes back as written, while "title " with its
// trailing blank is passed over. The reading state is stricter: "ReadingStatus" is not taken, but
// "readingStatus" is. Of two rating columns the earlier one wins.
TEST(FillImportHeaders, MatchingIsExactUpToLetterCase) {
    const ImportHeaders headers = CsvHeaderRecognizer::fillImportHeaders(
        {"title ", "\"Author\"", "TITLE", "ReadingStatus", "My Rating", "Average Rating", "DESCRIPTION"});
    EXPECT_EQ(headers.title, "TITLE");
    EXPECT_FALSE(headers.authorList.has_value());
    EXPECT_FALSE(headers.readState.has_value());
    EXPECT_EQ(headers.rating, "My Rating");
    EXPECT_EQ(headers.description, "DESCRIPTION");

    EXPECT_EQ(CsvHeaderRecognizer::fillImportHeaders({}), ImportHeaders());
    EXPECT_EQ(CsvHeaderRecognizer::fillImportHeaders({"readingStatus"}).readState, "readingStatus");
}
