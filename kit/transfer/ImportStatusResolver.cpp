/*
 * Runs each row through an ordered chain of rules in which the first one that decides wins. The
 * helpers return nothing for a missing column or an unknown text, which lets the next rule try, so
 * moving a rule changes the result for rows that fill several columns. Both methods end in a fixed
 * default.
 */
#include "kit/transfer/ImportStatusResolver.h"

#include "kit/transfer/CsvText.h"

namespace shelvara {

namespace {

std::optional<QString> trimmed(const CsvParser::KeyedRow& row, const QString& column) {
    const auto it = row.constFind(column);
    if (it == row.cend())
        return std::nullopt;
    return CsvText::trimBlanks(it.value());
}

// An absent value equals neither text, and letter case counts: "True" decides nothing.
std::optional<BookState> trueFalse(const std::optional<QString>& value) {
    if (value == u"true")
        return BookState::wishlist;
    if (value == u"false")
        return BookState::library;
    return std::nullopt;
}

// Matches the whole cell, so "read, fiction" gives nothing.
std::optional<ReadStatus> shelfStatus(const std::optional<QString>& shelf) {
    if (shelf == u"read")
        return ReadStatus::read;
    if (shelf == u"currently-reading")
        return ReadStatus::reading;
    if (shelf == u"to-read")
        return ReadStatus::toRead;
    return std::nullopt;
}

} // namespace

ReadStatus ImportStatusResolver::readStatus(const CsvParser::KeyedRow& row) {
    if (row.isEmpty())
        return ReadStatus::toRead;

    // An unknown raw value does not end the search; the shelves are tried next.
    if (const auto value = trimmed(row, QStringLiteral("readingStatus"))) {
        if (const auto status = readStatusFromRawValue(*value))
            return *status;
    }

    // "Bookshelves" lists every shelf of the book ("currently-reading, non-fiction"), so it often says
    // nothing this rule knows; the exclusive shelf, which Goodreads always fills with one of the three,
    // then decides in its place.
    if (const auto status = shelfStatus(trimmed(row, QStringLiteral("Bookshelves"))))
        return *status;
    if (const auto status = shelfStatus(trimmed(row, QStringLiteral("Exclusive Shelf"))))
        return *status;

    // A present Status settles it whatever it says: "Unread" in any letter case is to read, other
    // text is read.
    if (const auto status = trimmed(row, QStringLiteral("Status")))
        return status->toLower() == u"unread" ? ReadStatus::toRead : ReadStatus::read;

    // Both columns must be present for this rule to decide; with only one, the search goes on to
    // "Date Read".
    if (const auto started = trimmed(row, QStringLiteral("Started Reading"))) {
        if (const auto finished = trimmed(row, QStringLiteral("Finished Reading")))
            return !started->isEmpty() && !finished->isEmpty() ? ReadStatus::read : ReadStatus::toRead;
    }

    if (const auto dateRead = trimmed(row, QStringLiteral("Date Read")))
        return dateRead->isEmpty() ? ReadStatus::toRead : ReadStatus::read;

    // A count of "0" is no verdict and leaves the choice to "read".
    if (const auto readCount = trimmed(row, QStringLiteral("Read Count")); readCount && *readCount != u"0")
        return ReadStatus::read;

    if (const auto read = trimmed(row, QStringLiteral("read")))
        return *read == u"true" ? ReadStatus::read : ReadStatus::toRead;

    return ReadStatus::toRead;
}

BookState ImportStatusResolver::state(const CsvParser::KeyedRow& row,
                                      const std::optional<QString>& readStateColumn) {
    if (readStateColumn) {
        if (const auto state = trueFalse(trimmed(row, *readStateColumn)))
            return *state;
    }
    if (const auto state = trueFalse(trimmed(row, QStringLiteral("Wish List"))))
        return *state;
    // Once this column is present its text is final: an unknown one gives library.
    if (const auto value = trimmed(row, QStringLiteral("state")))
        return bookStateFromRawValue(*value).value_or(BookState::library);
    return BookState::library;
}

} // namespace shelvara
