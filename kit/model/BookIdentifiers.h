#pragma once
// The identifiers a book is known by (store identifier, ISBN-13, ISBN-10, Google Books and Goodreads
// identifiers) and the test that two books are the same by them, as the store's identity predicate finds
// a book by any one of its identifiers.

#include "kit/model/Book.h"

#include <QStringList>

namespace shelvara {

class BookIdentifiers {
public:
    // The book's non-blank identifiers in that order, each once.
    static QStringList of(const Book& book);
    // The identifiers of all the books, each once, in order.
    static QStringList of(const QList<Book>& books);
    // True when one of the stored book's identifiers is one of the other book's.
    static bool same(const Book& stored, const Book& other);
};

} // namespace shelvara
