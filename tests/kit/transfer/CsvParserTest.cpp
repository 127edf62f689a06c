// The CSV reader: records, quote-aware cells, keyed rows, and input that must not hurt it.

#include "kit/transfer/CsvParser.h"
#include "TestPrinters.h"

#include <gtest/gtest.h>

using shelvara::CsvParser;

namespace {

// Builds the expected pieces from UTF-8 literals, so that the table below stays readable.
QStringList list(std::initializer_list<const char*> items) {
    QStringList out;
    for (const char* item : items)
        out.append(QString::fromUtf8(item));
    return out;
}

} // namespace

// One row of the table. The name becomes part of the test's name, so it must be unique and made of
// letters and digits only.
struct SplitCase {
    const char* name;
    const char* text;
    const char* separator;
    QStringList expected;
};

class QuoteAwareSplit : public testing::TestWithParam<SplitCase> {};

TEST_P(QuoteAwareSplit, CutsOnlyOutsideQuotes) {
    const SplitCase& c = GetParam();
    EXPECT_EQ(CsvParser::quoteAwareSplit(QString::fromUtf8(c.text), QString::fromUtf8(c.separator)),
              c.expected);
}

// A separator cuts only where the number of quotes before it is even. In doubledQuotesKept the
// comma after "hi" has 1 + 2 + 2 = 5 quotes before it and stays in the field. An open quote that
// never closes therefore keeps the rest of the text in one piece. Three separators in ",a,," give
// four pieces, and an empty text gives one empty piece, not none.
INSTANTIATE_TEST_SUITE_P(
    Table, QuoteAwareSplit,
    testing::Values(SplitCase{"plain", "a,b,c", ",", list({"a", "b", "c"})},
                    SplitCase{"emptyPieces", ",a,,", ",", list({"", "a", "", ""})},
                    SplitCase{"quotedSeparator", "\"a,b\",c", ",", list({"\"a,b\"", "c"})},
                    SplitCase{"doubledQuotesKept", "\"say \"\"hi\"\", ok\",x", ",",
                              list({"\"say \"\"hi\"\", ok\"", "x"})},
                    SplitCase{"manyPiecesInOneField", "\"a,b,c,d\",e", ",", list({"\"a,b,c,d\"", "e"})},
                    SplitCase{"unbalancedSwallowsRest", "a,\"b,c,d", ",", list({"a", "\"b,c,d"})},
                    SplitCase{"multiCharSeparator", "a::b::\"c::d\"", "::", list({"a", "b", "\"c::d\""})},
                    SplitCase{"emptyText", "", ",", list({""})},
                    SplitCase{"emptySeparatorCutsNothing", "a,b", "", list({"a,b"})}),
    [](const testing::TestParamInfo<SplitCase>& info) { return std::string(info.param.name); });

// The break inside the quoted cell is compared too: "m\r\nn" must come out as "m\nn", so line ends
// are unified within quotes as well as between records.
TEST(CsvParser, CrLfParsesLikeLf) {
    const CsvParser lf(QStringLiteral("t,a\nx,y\n\"m\nn\",z\n"));
    const CsvParser crlf(QStringLiteral("t,a\r\nx,y\r\n\"m\r\nn\",z\r\n"));
    EXPECT_EQ(lf.headers(), crlf.headers());
    EXPECT_EQ(lf.rows(), crlf.rows());
    EXPECT_EQ(lf.keyedRows(), crlf.keyedRows());
}

// The text has four lines but only two data records, as the header is not among the rows and the
// quoted break does not end its record.
TEST(CsvParser, LineBreakInsideQuotesKeepsRecordWhole) {
    const CsvParser parser(QStringLiteral("title,review\nA,\"line one\nline two\"\nB,plain"));
    ASSERT_EQ(parser.rows().size(), 2);
    EXPECT_EQ(parser.rows()[0][1], QStringLiteral("\"line one\nline two\""));
    EXPECT_EQ(parser.rows()[1], QStringList({QStringLiteral("B"), QStringLiteral("plain")}));
}

// The parser cuts and does not clean: outer quotes, doubled quotes and blanks reach the caller as
// they stand in the file.
TEST(CsvParser, CellsKeepQuotesAndBlanks) {
    const CsvParser parser(QStringLiteral("a,b,c\n  x ,\"y,z\",\"q \"\"w\"\"\""));
    ASSERT_EQ(parser.keyedRows().size(), 1);
    const CsvParser::KeyedRow& row = parser.keyedRows()[0];
    EXPECT_EQ(row.value(QStringLiteral("a")), QStringLiteral("  x "));
    EXPECT_EQ(row.value(QStringLiteral("b")), QStringLiteral("\"y,z\""));
    EXPECT_EQ(row.value(QStringLiteral("c")), QStringLiteral("\"q \"\"w\"\"\""));
}

// A line counts as blank only when it has no separator. The line " , \t" therefore remains a row,
// and its keyed row is empty because blank cells get no key. Both lists keep the same positions:
// x,y is at index 1 in each.
TEST(CsvParser, BlankLinesDroppedButSeparatorLinesKept) {
    const CsvParser parser(QStringLiteral("\n \t\na,b\n\t \n , \t\nx,y\n\n"));
    EXPECT_EQ(parser.headers(), QStringList({QStringLiteral("a"), QStringLiteral("b")}));
    ASSERT_EQ(parser.rows().size(), 2);
    EXPECT_TRUE(parser.keyedRows()[0].isEmpty()); // " , \t": only blank cells
    EXPECT_EQ(parser.keyedRows()[1].value(QStringLiteral("b")), QStringLiteral("y"));
}

// For the first row, column a first gets 1 and then 3, b gets 2, and the 4 has no header to go
// under. In the last row the second a is blank and leaves the 6 in place. The column count is that
// of the headers with duplicates, 3, and not the 4 cells of the longest row.
TEST(CsvParser, RowLengthsAgainstHeaders) {
    const CsvParser parser(QStringLiteral("a,b,a\n1,2,3,4\n5\n6,,"));
    ASSERT_EQ(parser.rows().size(), 3);
    EXPECT_EQ(parser.rows()[0].size(), 4); // longer row keeps every cell
    const CsvParser::KeyedRow longer = parser.keyedRows()[0];
    EXPECT_EQ(longer.size(), 2);                        // cell beyond the headers is not keyed
    EXPECT_EQ(longer.value(QStringLiteral("a")), u"3"); // later non-blank duplicate wins
    EXPECT_EQ(parser.keyedRows()[1].size(), 1);         // shorter row: no key for missing columns
    EXPECT_EQ(parser.keyedRows()[2].value(QStringLiteral("a")), u"6"); // blank later duplicate does not
    EXPECT_EQ(parser.columnCount(), 3);
}

TEST(CsvParser, EmptyAndHeaderOnlyTexts) {
    for (const QString& text : {QString(), QStringLiteral("\n \n\t\n")}) {
        const CsvParser parser(text);
        EXPECT_TRUE(parser.headers().isEmpty());
        EXPECT_TRUE(parser.rows().isEmpty());
        EXPECT_TRUE(parser.keyedRows().isEmpty());
    }
    // The header line needs no line break after it to be read.
    const CsvParser headerOnly(QStringLiteral("x,y"));
    EXPECT_EQ(headerOnly.headers(), QStringList({QStringLiteral("x"), QStringLiteral("y")}));
    EXPECT_TRUE(headerOnly.rows().isEmpty());
}

// With headers passed in, no line is used up as the header, so both lines are rows and the names
// given serve as keys.
TEST(CsvParser, GivenHeadersMakeFirstLineData) {
    const CsvParser parser(QStringLiteral("1;2\n3;4"), QStringLiteral(";"),
                           QStringList({QStringLiteral("p"), QStringLiteral("q")}));
    ASSERT_EQ(parser.rows().size(), 2);
    EXPECT_EQ(parser.keyedRows()[0].value(QStringLiteral("q")), u"2");
}

// Here the mark is a character in already decoded text, so the parser has to drop it itself.
TEST(CsvParser, ByteOrderMarkIsNotPartOfTheFirstHeader) {
    const CsvParser parser(QString(QChar(0xFEFF)) + QStringLiteral("Book Id,Title\n1,A"));
    EXPECT_EQ(parser.headers().first(), QStringLiteral("Book Id"));
}

// A very long line: a quoted field swallowing 400k separators, and a row of 400k cells. A reader that
// recounted the quotes of the growing field for every piece would not finish within the test timeout.
TEST(CsvParser, VeryLongLinesStayLinear) {
    const qsizetype pieces = 400000;
    QString swallowed = QStringLiteral("h,i\n\"");
    // The opening quote above holds all these commas in one field, until the quote before ",end"
    // closes it.
    swallowed += QStringLiteral("ab,").repeated(pieces);
    swallowed += QStringLiteral("\",end");
    QString manyCells = QStringLiteral("h\n") + QStringLiteral("x,").repeated(pieces);

    const CsvParser quoted(swallowed);
    ASSERT_EQ(quoted.rows().size(), 1);
    EXPECT_EQ(quoted.rows()[0].size(), 2);
    // Three characters for each piece plus the two quotes, which are kept: 1,200,002.
    EXPECT_EQ(quoted.rows()[0][0].size(), pieces * 3 + 2);
    const CsvParser wide(manyCells);
    // The text ends with a separator, so an empty cell follows the last x. Only the first cell has
    // a header, hence the single key below.
    EXPECT_EQ(wide.rows()[0].size(), pieces + 1);
    EXPECT_EQ(wide.keyedRows()[0].size(), 1);
}

// The header line read on its own is exactly what the whole reader takes as headers.
TEST(CsvParser, HeaderCellsMatchTheReadersHeaders) {
    // The texts cover what makes the end of the header hard to find: blank lines before it, a
    // break within quotes, a byte order mark, a doubled carriage return, a quote that never closes
    // and texts without any header.
    const QStringList texts = {
        QStringLiteral("title,author\n1,2"),
        QStringLiteral(" \t\r\n\n  title;author\r\nA;B"),
        QStringLiteral("\"multi\r\nline\",b\r\nx,y"),
        QString(QChar(0xFEFF)) + QStringLiteral("Book Id,Title\n1,A"),
        QStringLiteral("a\r\r\nb"),
        QStringLiteral("\"open,quote\nrest,of\nfile"),
        QStringLiteral("only"),
        QStringLiteral("\n \n"),
        QString(),
    };
    for (const QString& text : texts) {
        // Each text is also read with a separator it does not use, where a whole header line can
        // become one cell.
        for (const QString& separator : {QStringLiteral(","), QStringLiteral(";")})
            EXPECT_EQ(CsvParser::headerCells(text, separator), CsvParser(text, separator).headers())
                << text.toStdString() << " with " << separator.toStdString();
    }
}
