#pragma once
// What the sort rules of a book list compare of a stored book (BookSortComparator orders by it), and the
// same as bytes whose order is the rules' order, which the store keeps beside each book (BookIndex) so that
// it can sort by them. Texts are compared in canonical form with runs of decimal digits by value
// (TextHelpers::compareNumericCanonical): the title and the series' name lower-cased, the author key as
// written; dates as milliseconds.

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

    // Bytes whose order (byte by byte, a prefix first) is compareNumericCanonical's order of canonical texts,
    // equal exactly when the texts compare equal: each code point in UTF-8 form (a lone surrogate too), each
    // run of ASCII digits as one marker byte, the run's length without leading zeros and its digits. None for
    // a text holding a decimal digit of another script: such runs compare by value with ASCII digits but by
    // code point with every other character, an order no bytes reproduce.
    static std::optional<QByteArray> encodedText(const QString& canonical);
    // Bytes whose order is the order of the milliseconds.
    static QByteArray encodedDate(qint64 milliseconds);
    // Greater than every encoded text and date: the key of a book without the value.
    static const QByteArray& absent();
};

} // namespace shelvara
