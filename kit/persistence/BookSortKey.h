#pragma once
// What the sort rules of a book list compare of a stored book, as bytes whose order is the rules' order,
// which the store keeps beside each book (BookIndex) and sorts by. Texts are compared in canonical form with
// runs of decimal digits by value: the title and the series' name lower-cased, the author key as written;
// dates as milliseconds.

#include "kit/model/SortType.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace shelvara {

class CDBook;

class BookSortKey {
public:
    // The text a text rule (byName, byAuthor, bySeries) compares, in canonical form; none when the book has
    // no title, no author, or no series (the placeholder series of a book that left its series counts as
    // none).
    static std::optional<QString> text(SortType type, const CDBook& book);
    // The surname and name of the writer with the lowest lower-cased surname (or, without writers, of the
    // legacy author names); none without any author.
    static std::optional<QString> authorKey(const CDBook& book);
    // The milliseconds a date rule (byPublicationDate, byReadingDate) compares; none without a valid date.
    static std::optional<qint64> date(SortType type, const CDBook& book);
    // The creation time in milliseconds; an invalid one reads as the lowest value.
    static qint64 creation(const CDBook& book);
    // The rating; one that is not a number reads as 0.
    static double rating(const CDBook& book);

    // Bytes whose order (byte by byte, a prefix first) is the order of the sort rules' texts: each code point
    // in UTF-8 form, each run of decimal digits (of any script) as one marker byte that sorts where the ASCII
    // digits do, the run's length without leading zeros and its digits' values. So runs of digits compare
    // by value, with each other and before letters, whatever their script; that is
    // compareNumericCanonical's order wherever it is a consistent one (it compares a digit of another script
    // with a letter by code point, and so puts "1" before "a" before "١" though "1" equals "١"). A lone
    // surrogate is written as the store writes the text, a question mark. Texts encode equal exactly when
    // they compare equal as stored.
    static QByteArray encodedText(const QString& canonical);
    // Bytes whose order is the order of the milliseconds.
    static QByteArray encodedDate(qint64 milliseconds);
    // Greater than every encoded text and date: the key of a book without the value.
    static const QByteArray& absent();
};

} // namespace shelvara
