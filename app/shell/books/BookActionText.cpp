/*
 * Builds the sentences that tell of a failed action on books. The functions pick a localized
 * pattern by key and fill it in with the name() of a single book or, where forBooks() chooses
 * between two patterns, with the number of books. Nothing is kept between calls.
 */
#include "app/shell/books/BookActionText.h"

#include "platform/core/Localized.h"

namespace shelvara {

namespace {

using platform::Localized;

// The text for one book (its name filled in) or for several (their number).
QString forBooks(const QList<Book>& books, const QString& one, const QString& several) {
    // A list of exactly one takes the named text; an empty list falls to the other and reads as 0.
    if (books.size() == 1)
        return Localized::format(one, {BookActionText::name(books.first())});
    return Localized::format(several, {QString::number(books.size())});
}

} // namespace

QString BookActionText::name(const Book& book) {
    // A missing title and one made of blanks both end up empty here and get the localized text
    // instead.
    const QString title = book.title.value_or(QString()).trimmed();
    return title.isEmpty() ? Localized::string(QStringLiteral("BookUntitled")) : title;
}

QString BookActionText::notMoved(const QList<Book>& books, BookState to) {
    // A state other than wishlist, none included, takes the library text.
    return to == BookState::wishlist ? forBooks(books, QStringLiteral("BookNotMovedToWishlist"),
                                                QStringLiteral("BooksNotMovedToWishlist"))
                                     : forBooks(books, QStringLiteral("BookNotMovedToLibrary"),
                                                QStringLiteral("BooksNotMovedToLibrary"));
}

QString BookActionText::notRemoved(const Book& book) {
    switch (book.state) {
    case BookState::library:
        return Localized::format(QStringLiteral("BookNotRemovedFromLibrary"), {name(book)});
    case BookState::wishlist:
        return Localized::format(QStringLiteral("BookNotRemovedFromWishlist"), {name(book)});
    case BookState::none:
        // A book in neither list gets the text that names no list.
        break;
    }
    return Localized::format(QStringLiteral("BookNotRemoved"), {name(book)});
}

QString BookActionText::statusNotSet(const Book& book, ReadStatus status) {
    // The raw value of the status doubles as the key of its localized name.
    return Localized::format(QStringLiteral("BookStatusNotSet"),
                             {name(book), Localized::string(rawValue(status))});
}

QString BookActionText::tagNotAdded(const Book& book, const Tag& tag) {
    return Localized::format(QStringLiteral("BookTagNotAdded"), {name(book), tag.name()});
}

QString BookActionText::tagsNotAdded(const QList<Book>& books) {
    return forBooks(books, QStringLiteral("BookTagsNotAdded"), QStringLiteral("BooksTagsNotAdded"));
}

QString BookActionText::seriesNotSet(const QList<Book>& books) {
    return forBooks(books, QStringLiteral("BookSeriesNotSet"), QStringLiteral("BooksSeriesNotSet"));
}

} // namespace shelvara
