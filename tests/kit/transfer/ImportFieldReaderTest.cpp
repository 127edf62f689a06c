// The readers that turn one cell of a keyed row into a book field's value.

#include "kit/transfer/ImportFieldReader.h"
#include "GoodreadsFixtures.h"
#include "TestPrinters.h"
#include "kit/transfer/CsvHeaderRecognizer.h"
#include "kit/transfer/CsvText.h"

#include <gtest/gtest.h>
#include <limits>

using shelvara::CsvHeaderRecognizer;
using shelvara::CsvParser;
using shelvara::CsvText;
using shelvara::ImportFieldReader;

namespace {

// Builds a row with a single keyed cell, which is all that a reader given one column name looks
// at.
CsvParser::KeyedRow row(const QString& column, const QString& value) {
    return {{column, value}};
}

// The readers take an optional column name, as an import may have no column chosen for a field;
// this is the name that most cases use.
const std::optional<QString> col = QStringLiteral("c");

} // namespace

TEST(CsvText, BlanksAreHorizontalSpaceOnly) {
    // The no-break space and the em space count as blanks beside the space and the tab; the line
    // feed in the next check does not.
    EXPECT_TRUE(CsvText::isBlank(QStringLiteral(" \t\u00A0\u2003")));
    EXPECT_FALSE(CsvText::isBlank(QStringLiteral(" \n")));
    // Trimming stops at the first character that is no blank. From the end it takes the last space
    // and halts at the line feed, so the tab before the line feed stays.
    EXPECT_EQ(CsvText::trimBlanks(QStringLiteral("\u00A0 a b\t\n ")), QStringLiteral("a b\t\n"));
}

// A string comes back shared when nothing is removed from it; it must read exactly as its view does.
TEST(CsvText, StringAndViewReadTheSame) {
    // The cells mix ones with nothing to remove, blanks on either side, whole quoted fields,
    // doubled quotes and lone or unbalanced quotes, so both overloads meet the awkward ends.
    const char* const cells[] = {
        "",     "a",  " a\t",    "\u00A0a\u2003", "\"a\"", "\" a \"\"b\"\" \"", "=\"1\"",
        "\"\"", "\"", "\"\"\"a", " \t",           "a\n",   "\"a\"\"\"",         "\" \"\" \""};
    for (const char* cell : cells) {
        SCOPED_TRACE(cell);
        const QString text = QString::fromUtf8(cell);
        EXPECT_EQ(CsvText::trimBlanks(text), CsvText::trimBlanks(QStringView(text)));
        EXPECT_EQ(CsvText::unquote(text), CsvText::unquote(QStringView(text)));
    }
}

TEST(CsvText, DecodeStrictUtf8) {
    // The literal is split after the byte order mark because a hex escape takes every hex digit
    // that follows, and the letter a would be read as part of \xBF. The mark itself is dropped
    // from the result.
    EXPECT_EQ(CsvText::decodeUtf8("\xEF\xBB\xBF"
                                  "a\xC3\xA9"),
              QStringLiteral("a\u00E9"));
    // In UTF-8 the byte E9 opens a three-byte sequence, so on its own it is malformed and the
    // whole decoding fails instead of yielding a replacement character.
    EXPECT_FALSE(CsvText::decodeUtf8("a\xE9").has_value());
    // No bytes are a valid empty text, not a failure.
    EXPECT_EQ(CsvText::decodeUtf8(QByteArray()), QString());
}

struct TextCase {
    const char* name;
    const char* cell;
    // No value means that the reader reports the cell as absent, which differs from an empty
    // string.
    std::optional<QString> expected;
};

class TextReader : public testing::TestWithParam<TextCase> {};

TEST_P(TextReader, RemovesBlanksAndQuotes) {
    const TextCase& c = GetParam();
    EXPECT_EQ(ImportFieldReader::text(row("c", QString::fromUtf8(c.cell)), col), c.expected);
}

// Blanks go first, then the quotes, then the blanks inside them, so a quoted " Dune " gives Dune.
// A cell of two quotes is present but empty, while a cell of blanks is absent. Quotes at the ends
// go even when they don't form a pair: the formula loses its last quote and keeps the one after
// the equals sign.
INSTANTIATE_TEST_SUITE_P(
    Table, TextReader,
    testing::Values(TextCase{"plain", "Dune", "Dune"}, TextCase{"blanksAround", " \t Dune  ", "Dune"},
                    TextCase{"quotedWithBlanks", "  \" Dune \"  ", "Dune"},
                    TextCase{"twoQuotesOnly", "\"\"", ""}, TextCase{"blankOnly", " \t", std::nullopt},
                    TextCase{"doubledQuoteReadsAsOne", "\"The \"\"Best\"\" Book\"", "The \"Best\" Book"},
                    TextCase{"quoteAtEnd", "\"He said \"\"no\"\"\"", "He said \"no\""},
                    TextCase{"notAQuotedField", "\"\"\"a", "a"},
                    TextCase{"formula", "=\"0441013597\"", "=\"0441013597"},
                    TextCase{"lineBreakKept", "\"one\ntwo\"", "one\ntwo"}),
    [](const testing::TestParamInfo<TextCase>& info) { return std::string(info.param.name); });

TEST(TextReader, MissingColumnOrCell) {
    // A field without a chosen column and a column that the row lacks both read as absent.
    EXPECT_FALSE(ImportFieldReader::text(row("c", "x"), std::nullopt).has_value());
    EXPECT_FALSE(ImportFieldReader::text(row("c", "x"), QStringLiteral("other")).has_value());
}

// Unlike text(), this reader leaves quotes alone unless they enclose the whole cell: the formula
// ="12" comes back unchanged, where text() would drop its last quote. A quoted field still has its
// doubled quotes read as one.
TEST(TrimmedCell, KeepsQuotesUnlessOneQuotedField) {
    EXPECT_EQ(ImportFieldReader::trimmedCell(row("c", " abc "), col), "abc");
    EXPECT_EQ(ImportFieldReader::trimmedCell(row("c", "=\"12\""), col), "=\"12\"");
    EXPECT_EQ(ImportFieldReader::trimmedCell(row("c", "\"a;b\"\"c\""), col), "a;b\"c");
    EXPECT_FALSE(ImportFieldReader::trimmedCell(row("c", "\t"), col).has_value());
    // An empty quoted field is absent here, whereas text() gives an empty string for it.
    EXPECT_FALSE(ImportFieldReader::trimmedCell(row("c", "\"\""), col).has_value());
}

struct ListCase {
    const char* name;
    // The column name is part of the input, because the same cell splits differently under
    // "Authors" and "authors".
    const char* column;
    const char* cell;
    QStringList expected;
};

class ListReader : public testing::TestWithParam<ListCase> {};

TEST_P(ListReader, SplitsEntries) {
    const ListCase& c = GetParam();
    const auto entries =
        ImportFieldReader::list(row(c.column, QString::fromUtf8(c.cell)), QString::fromUtf8(c.column));
    // Stops before the dereference below when the reader gives no list.
    ASSERT_TRUE(entries.has_value());
    EXPECT_EQ(*entries, c.expected);
}

// A semicolon anywhere makes semicolons the separator, and commas then stay inside entries. Under
// "Authors", a comma between two single words is taken as surname and given name, so "Herbert,
// Frank" is one entry, "Herbert Frank"; with longer names on both sides it separates people. In
// "Le Guin, Ursula; Herbert, Frank" one part has a longer surname, and both parts keep their
// commas. The cell ", ,,  ," gives two empty entries: the pieces with nothing in them vanish, and
// the two made of blanks are trimmed to nothing but kept.
INSTANTIATE_TEST_SUITE_P(
    Table, ListReader,
    testing::Values(
        ListCase{"surnameCommaGiven", "Authors", "Herbert, Frank", {"Herbert Frank"}},
        ListCase{"surnameCommaGivenNoBlank", "Authors", "Herbert,Frank", {"Herbert Frank"}},
        ListCase{"lowerCaseColumnSplits", "authors", "Herbert, Frank", {"Herbert", "Frank"}},
        ListCase{"fullNamesByComma",
                 "Authors",
                 "Frank Herbert, Brian Herbert",
                 {"Frank Herbert", "Brian Herbert"}},
        ListCase{
            "surnameGivenPairs", "Authors", "Herbert, Frank; Wolfe,Gene", {"Herbert Frank", "Wolfe Gene"}},
        ListCase{"multiWordPartsKeepCommas",
                 "Authors",
                 "Le Guin, Ursula; Herbert, Frank",
                 {"Le Guin, Ursula", "Herbert, Frank"}},
        ListCase{"semicolonsWin", "categories", "History, Modern; Science", {"History, Modern", "Science"}},
        ListCase{
            "quotedCell", "Author", "\" Ann Leckie ,  N. K. Jemisin \"", {"Ann Leckie", "N. K. Jemisin"}},
        ListCase{"doubledQuoteInName", "authors", "\"A \"\"Nick\"\" B,C D\"", {"A \"Nick\" B", "C D"}},
        ListCase{"commasAndBlanks", "categories", ", ,,  ,", {"", ""}},
        ListCase{"singleEntry", "categories", "Fiction", {"Fiction"}}),
    [](const testing::TestParamInfo<ListCase>& info) { return std::string(info.param.name); });

// A language name is looked up in the locale passed in, so the test names its locales and doesn't
// depend on the machine's. "German" is found in English and "Deutsch" in German, both giving "de".
// Codes and names must match in case: "EN" and "german" give nothing.
TEST(LanguageReader, CodesAndNamesInTheUsersLocale) {
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const QLocale german(QLocale::German, QLocale::Germany);
    EXPECT_EQ(ImportFieldReader::language(row("c", " \"en\" "), col, english), "en");
    EXPECT_EQ(ImportFieldReader::language(row("c", "German"), col, english), "de");
    EXPECT_EQ(ImportFieldReader::language(row("c", "Deutsch"), col, german), "de");
    EXPECT_EQ(ImportFieldReader::language(row("c", "Englisch"), col, german), "en");
    EXPECT_FALSE(ImportFieldReader::language(row("c", "EN"), col, english).has_value());
    EXPECT_FALSE(ImportFieldReader::language(row("c", "german"), col, english).has_value());
    EXPECT_FALSE(ImportFieldReader::language(row("c", "Klingon Prime"), col, english).has_value());
    EXPECT_FALSE(ImportFieldReader::language(row("c", "\"\""), col, english).has_value());
}

struct NumberCase {
    const char* cell;
    // Each cell goes through both readers; no value means that the reader refuses it.
    std::optional<double> rating;
    std::optional<qint64> pages;
};

class NumberReaders : public testing::TestWithParam<NumberCase> {};

TEST_P(NumberReaders, RatingAndPageCount) {
    const NumberCase& c = GetParam();
    EXPECT_EQ(ImportFieldReader::rating(row("c", QString::fromUtf8(c.cell)), col), c.rating) << c.cell;
    EXPECT_EQ(ImportFieldReader::pageCount(row("c", QString::fromUtf8(c.cell)), col), c.pages) << c.cell;
}

// Ratings up to 5 stand as they are, and those above 5 up to 10 are taken as a ten-point scale and
// halved: 7 gives 3.5 and 10 gives 5.0, while 10.5 is refused. The rating accepts any finite
// number in that range, even 1e1, but a page count takes whole numbers only, so 4.5 and 1e1 have
// none. Page counts are 64-bit: 2147483648 passes, the largest qint64 is the limit, and a longer
// number is refused, not wrapped. A decimal comma and digits outside ASCII are refused by both.
INSTANTIATE_TEST_SUITE_P(
    Table, NumberReaders,
    testing::Values(
        NumberCase{"8", 4.0, 8}, NumberCase{"4.5", 4.5, std::nullopt}, NumberCase{"5", 5.0, 5},
        NumberCase{"10", 5.0, 10}, NumberCase{"0", 0.0, 0}, NumberCase{"\"4.0\"", 4.0, std::nullopt},
        NumberCase{" \"304\" ", std::nullopt, 304}, NumberCase{" 7 ", 3.5, 7}, NumberCase{"+3", 3.0, 3},
        NumberCase{"-1", std::nullopt, std::nullopt}, NumberCase{"10.5", std::nullopt, std::nullopt},
        NumberCase{"1e1", 5.0, std::nullopt}, NumberCase{"nan", std::nullopt, std::nullopt},
        NumberCase{"inf", std::nullopt, std::nullopt}, NumberCase{"4,5", std::nullopt, std::nullopt},
        NumberCase{"++4", std::nullopt, std::nullopt}, NumberCase{"=\"5\"", std::nullopt, std::nullopt},
        NumberCase{"2147483648", std::nullopt, 2147483648LL},
        NumberCase{"99999999999999999999999", std::nullopt, std::nullopt},
        NumberCase{"9223372036854775807", std::nullopt, std::numeric_limits<qint64>::max()},
        NumberCase{"\u0663", std::nullopt, std::nullopt}, NumberCase{"", std::nullopt, std::nullopt}));

// Both readers strip everything but digits, and neither checks the length: a ten-digit number
// passes through isbn13() unchanged. Only isbn10() keeps an X, and only at the end, raised to
// upper case, so 0-8044-2957-X gives 080442957X there and the nine digits 080442957 from isbn13().
// An X at the front is dropped by both. A cell without digits is absent, not empty.
TEST(IsbnReaders, DigitsOnlyAndTheCheckX) {
    struct Case {
        const char* cell;
        std::optional<QString> isbn10;
        std::optional<QString> isbn13;
    };
    const Case cases[] = {
        {"=\"0441013597\"", "0441013597", "0441013597"},
        {"=\"\"", std::nullopt, std::nullopt},
        {"978-0-441-01359-3", "9780441013593", "9780441013593"},
        {"0-8044-2957-X", "080442957X", "080442957"},
        {"=\"080442957x\"", "080442957X", "080442957"},
        {"X123456789", "123456789", "123456789"},
        {"ISBN none", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cell);
        EXPECT_EQ(ImportFieldReader::isbn10(row("c", QString::fromUtf8(c.cell)), col), c.isbn10);
        EXPECT_EQ(ImportFieldReader::isbn13(row("c", QString::fromUtf8(c.cell)), col), c.isbn13);
    }
}

// The ISBN readers take the digits from the cell as it stands; blanks and quotes around it change nothing.
TEST(IsbnReaders, SameDigitsAsFromTheCellsText) {
    const char* const cells[] = {" \"0-8044-2957-X\" ", "\t=\"\"080442957x\"\"", "\" 978 0441 01359 3 \"",
                                 "\u00A0\"X\"", "\"\""};
    for (const char* cell : cells) {
        SCOPED_TRACE(cell);
        const auto keyed = row("c", QString::fromUtf8(cell));
        const std::optional<QString> text = ImportFieldReader::text(keyed, col);
        const auto digits = [&](bool keepCheckX) -> std::optional<QString> {
            // isbnDigits() returns a plain string, so an empty result is turned into no value
            // below to compare with what the readers return.
            const QString found = ImportFieldReader::isbnDigits(text.value_or(QString()), keepCheckX);
            return found.isEmpty() ? std::nullopt : std::optional<QString>(found);
        };
        EXPECT_EQ(ImportFieldReader::isbn10(keyed, col), digits(true));
        EXPECT_EQ(ImportFieldReader::isbn13(keyed, col), digits(false));
    }
}

// The readers on the cells of real Goodreads rows, through the reader and the preset columns.
TEST(FieldReaders, GoodreadsRows) {
    // Joins the header and the rows into one text, so the cells pass through the real parser with
    // their quotes and formulas before any reader sees them.
    const CsvParser parser = CsvHeaderRecognizer::readerFor(transfertest::goodreadsHeader24 + u'\n' +
                                                            transfertest::goodreadsRows24);
    // Both rows are indexed below, so a wrong count has to end the test here.
    ASSERT_EQ(parser.keyedRows().size(), 2);
    const auto headers = CsvHeaderRecognizer::fillImportHeaders(parser.headers());
    const auto& dune = parser.keyedRows()[0];
    const auto& leGuin = parser.keyedRows()[1];

    EXPECT_EQ(ImportFieldReader::text(dune, headers.title), "Dune (Dune, #1)");
    EXPECT_EQ(ImportFieldReader::isbn10(dune, headers.isbn10), "0441013597");
    EXPECT_EQ(ImportFieldReader::isbn13(dune, headers.isbn13), "9780441013593");
    // The value comes from the Author column; the cell has no comma and stays one entry.
    EXPECT_EQ(ImportFieldReader::list(dune, headers.authorList), QStringList({"Frank Herbert"}));
    // This is the user's own 5 from My Rating, not the 4.25 average in the next column.
    EXPECT_EQ(ImportFieldReader::rating(dune, headers.rating), 5.0);
    EXPECT_EQ(ImportFieldReader::pageCount(dune, headers.pages), 604);
    EXPECT_EQ(ImportFieldReader::date(dune, headers.dateEndRead), QDateTime(QDate(2020, 1, 31), QTime(0, 0)));
    // The cell holds just the year 2005, which is read as midnight on its first day; the original
    // publication year, 1965, isn't used.
    EXPECT_EQ(ImportFieldReader::date(dune, headers.releaseDate), QDateTime(QDate(2005, 1, 1), QTime(0, 0)));
    EXPECT_EQ(ImportFieldReader::trimmedCell(dune, headers.goodreadId), "11");
    // My Review is read by its literal name, and the break tags come through untouched.
    EXPECT_EQ(ImportFieldReader::text(dune, QStringLiteral("My Review")),
              "Great.<br/><br/>Would read again.");

    // The formula ="" has no digits, so both ISBNs are absent.
    EXPECT_FALSE(ImportFieldReader::isbn10(leGuin, headers.isbn10).has_value());
    EXPECT_FALSE(ImportFieldReader::isbn13(leGuin, headers.isbn13).has_value());
    // Goodreads writes 0 for an unrated book, and the reader passes it on as a rating of 0.0, not
    // as a missing one.
    EXPECT_EQ(ImportFieldReader::rating(leGuin, headers.rating), 0.0);
    EXPECT_FALSE(ImportFieldReader::date(leGuin, headers.dateEndRead).has_value());
}
