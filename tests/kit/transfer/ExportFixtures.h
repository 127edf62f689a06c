/*
 * Builds the books that export tests write to files and compare. Each function returns a new book
 * by value, so a test may change its copy without affecting another test. Dates go through day(),
 * which sets them to midnight in exportZone; an export must use that same zone to write the same
 * calendar days. Fields a function does not set keep the defaults of Book.
 */
#pragma once
// A small library for the export tests: a full library book, a wishlist book whose texts hold quotes,
// semicolons and line breaks, a book in no list and a library book without a title.

#include "kit/model/Book.h"

#include <QList>
#include <QTimeZone>

namespace transfertest {

// Berlin is ahead of UTC, so a wrong zone shows in the result: midnight on 2 August 2005 there is
// still 1 August, 22:00, in UTC.
inline const QTimeZone exportZone("Europe/Berlin");

inline QDateTime day(int y, int m, int d) {
    return QDateTime(QDate(y, m, d), QTime(0, 0), exportZone);
}

inline shelvara::Book duneBook() {
    shelvara::Book book(QStringLiteral("9780441013593"), nullptr);
    book.googleId = QStringLiteral("B1hSG45JCX4C");
    book.goodreadsId = QStringLiteral("234225");
    book.isbn10 = QStringLiteral("0441013597");
    book.isbn13 = QStringLiteral("9780441013593");
    book.title = QStringLiteral("Dune");
    book.authorList = {
        shelvara::Author(QStringLiteral("a1"), QStringLiteral("Frank"), QStringLiteral("Herbert"))};
    book.language = QStringLiteral("en");
    book.publisher = QStringLiteral("Ace");
    book.categoryList = {shelvara::Category(QStringLiteral("c1"), QStringLiteral("Fiction")),
                         shelvara::Category(QStringLiteral("c2"), QStringLiteral("Science Fiction"))};
    book.tagList = {shelvara::Tag(QStringLiteral("t1"), QStringLiteral("favourites"), 1),
                    shelvara::Tag(QStringLiteral("t2"), QStringLiteral("sci-fi"), 1)};
    book.releaseDate = day(2005, 8, 2);
    book.startReadingDate = day(2020, 1, 2);
    book.endReadingDate = day(2020, 1, 31);
    // Quotes, a semicolon and a line break in one text: unquoted, it would break a
    // semicolon-separated record apart.
    book.description = QStringLiteral("A \"desert\" planet;\nspice.");
    book.averageRating = 4.0;
    book.pageCount = 604;
    book.state = shelvara::BookState::library;
    book.readStatus = shelvara::ReadStatus::read;
    book.personalComment = QStringLiteral("Re-read; loved it");
    return book;
}

// Even the identifiers hold a semicolon and a quote, so quoting cannot be limited to the free
// texts. The ISBN ends in X and cannot be treated as a number, and the second author has no first
// name. The rating 4.25 has a fraction, unlike the 4.0 of duneBook().
inline shelvara::Book leftHandBook() {
    shelvara::Book book(QStringLiteral("id;2"), nullptr);
    book.goodreadsId = QStringLiteral("18\"423");
    book.isbn10 = QStringLiteral("044100556X");
    book.title = QStringLiteral("The \"Left\" Hand");
    book.authorList = {
        shelvara::Author(QStringLiteral("a2"), QStringLiteral("Ursula K."), QStringLiteral("Le Guin")),
        shelvara::Author(QStringLiteral("a3"), std::nullopt, QStringLiteral("Anon"))};
    book.averageRating = 4.25;
    book.state = shelvara::BookState::wishlist;
    book.readStatus = shelvara::ReadStatus::toRead;
    return book;
}

// The state is not set here, which is what keeps this book out of the lists.
inline shelvara::Book unlistedBook() {
    shelvara::Book book(QStringLiteral("id-3"), nullptr);
    book.title = QStringLiteral("Nowhere");
    return book;
}

// Has a list and an author but no title, so only the missing title sets it apart from an ordinary
// library book.
inline shelvara::Book untitledBook() {
    shelvara::Book book(QStringLiteral("id-4"), nullptr);
    book.authorList = {
        shelvara::Author(QStringLiteral("a4"), QStringLiteral("Hidden"), QStringLiteral("Writer"))};
    book.state = shelvara::BookState::library;
    return book;
}

} // namespace transfertest
