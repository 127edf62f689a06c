/*
 * Collects a book's identifiers into ordered lists without duplicates, and calls two books the
 * same when their lists share an entry.
 */
#include "kit/model/BookIdentifiers.h"

namespace shelvara {

namespace {

void append(QStringList& list, const std::optional<QString>& identifier) {
    // Trimming serves only the blank test: " 12 " is kept with its spaces and differs from "12".
    if (!identifier || identifier->trimmed().isEmpty() || list.contains(*identifier))
        return;
    list.append(*identifier);
}

} // namespace

QStringList BookIdentifiers::of(const Book& book) {
    QStringList identifiers;
    append(identifiers, book.id);
    append(identifiers, book.isbn13);
    append(identifiers, book.isbn10);
    append(identifiers, book.googleId);
    append(identifiers, book.goodreadsId);
    return identifiers;
}

QStringList BookIdentifiers::of(const QList<Book>& books) {
    QStringList identifiers;
    for (const Book& book : books)
        for (const QString& identifier : of(book))
            if (!identifiers.contains(identifier))
                identifiers.append(identifier);
    return identifiers;
}

// One match of any kind is enough, and the comparison is exact and case-sensitive. A book without
// identifiers matches nothing, not even itself.
bool BookIdentifiers::same(const Book& stored, const Book& other) {
    const QStringList own = of(stored);
    for (const QString& identifier : of(other))
        if (own.contains(identifier))
            return true;
    return false;
}

} // namespace shelvara
