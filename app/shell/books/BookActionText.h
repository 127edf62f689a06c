#pragma once
// What a notice says an action on books from a list, a card, the sidebar or a context menu did not do,
// naming the book ("“Dune” was not moved to the Wishlist.") or, for several, how many.

#include "kit/model/Book.h"
#include "kit/model/ReadStatus.h"
#include "kit/model/Tag.h"

#include <QList>
#include <QString>

namespace shelvara {

class BookActionText {
public:
    // The book's title as a notice names it.
    static QString name(const Book& book);
    static QString notMoved(const QList<Book>& books, BookState to);
    // The delete of a book from the list it is in.
    static QString notRemoved(const Book& book);
    static QString statusNotSet(const Book& book, ReadStatus status);
    static QString tagNotAdded(const Book& book, const Tag& tag);
    static QString tagsNotAdded(const QList<Book>& books);
    static QString seriesNotSet(const QList<Book>& books);
};

} // namespace shelvara
