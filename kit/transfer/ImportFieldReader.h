#pragma once
// Readers that take the value of one book field out of one keyed CSV row (non-blank cells by column
// name, untrimmed, quotes kept). None of them fails or keeps state: a value they cannot use is absent.

#include "kit/transfer/CsvParser.h"

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <QTimeZone>
#include <optional>

namespace shelvara {

class ImportFieldReader {
public:
    using Row = CsvParser::KeyedRow;
    using Column = std::optional<QString>;

    // The cell without surrounding blanks and quotes: a quoted field gives its content with doubled
    // quotes read as one; otherwise every quote at both ends goes. A cell of two quotes reads as the
    // empty text. Absent when the column or its cell is.
    static std::optional<QString> text(const Row& row, const Column& column);
    // The cell trimmed of blanks. Quotes stay, except that a cell written as one quoted field is
    // unwrapped (so an identifier that had to be quoted on export reads back as itself).
    static std::optional<QString> trimmedCell(const Row& row, const Column& column);
    // The cell split into entries at semicolons, else commas. In a column named exactly "Authors", a
    // cell whose comma-separated parts are single words ("Surname, Given" or "Surname,Given") is one
    // name per semicolon-separated entry, the comma read as a space.
    static std::optional<QStringList> list(const Row& row, const Column& column);
    // A two-letter ISO 639 code given as itself or as the language's name in the user's locale with
    // each word capitalised; letter case matters.
    static std::optional<QString> language(const Row& row, const Column& column,
                                           const QLocale& locale = QLocale());
    // A finite number from 0 to 10; above 5 it is taken as out of 10 and halved.
    static std::optional<double> rating(const Row& row, const Column& column);
    // A whole decimal number with an optional sign, not negative and within the 64-bit range.
    static std::optional<qint64> pageCount(const Row& row, const Column& column);
    // The first import date pattern that reads the trimmed cell.
    static std::optional<QDateTime> date(const Row& row, const Column& column,
                                         const QLocale& locale = QLocale(),
                                         const std::optional<QTimeZone>& zone = std::nullopt);
    // The decimal digits of the cell (read as text); for an ISBN-10 a final check character X is kept
    // as "X". Absent when no digit remains.
    static std::optional<QString> isbn10(const Row& row, const Column& column);
    static std::optional<QString> isbn13(const Row& row, const Column& column);

    // The digits of a text (any decimal digit, written as ASCII), plus "X" when keepCheckX is set, nine
    // digits were found and the last letter or digit of the text is an X.
    static QString isbnDigits(const QString& text, bool keepCheckX);
    // Words of a language name capitalised: first letter upper case, the rest lower case.
    static QString capitalized(const QString& text);
};

} // namespace shelvara
