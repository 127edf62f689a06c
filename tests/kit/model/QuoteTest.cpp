/*
 * Checks what makes two quotes equal: the text and the attached book count, but a later update
 * time on that book does not.
 */
#include "kit/model/Quote.h"

#include <gtest/gtest.h>

using namespace shelvara;

TEST(Quote, EqualityFollowsTheBook) {
    const Quote withoutBook(QStringLiteral("q"), QStringLiteral("To be"));
    EXPECT_EQ(withoutBook.associatedBook(), std::nullopt);

    Book book(QStringLiteral("B-1"), nullptr);
    book.title = QStringLiteral("Hamlet");
    const Quote withBook(QStringLiteral("q"), QStringLiteral("To be"), book);
    EXPECT_NE(withoutBook, withBook);
    EXPECT_NE(qHash(withoutBook), qHash(withBook));

    // Only the update time moves, by ten days. Quotes that compare equal must also hash alike, or
    // hashed containers would miss them.
    Book later = book;
    later.updatedAt = later.updatedAt.addDays(10);
    const Quote laterQuote(QStringLiteral("q"), QStringLiteral("To be"), later);
    EXPECT_EQ(withBook, laterQuote);
    EXPECT_EQ(qHash(withBook), qHash(laterQuote));
    EXPECT_EQ(std::hash<Quote>()(withBook), std::hash<Quote>()(laterQuote));

    Book retitled = book;
    retitled.title = QStringLiteral("Macbeth");
    EXPECT_NE(withBook, Quote(QStringLiteral("q"), QStringLiteral("To be"), retitled));
    EXPECT_NE(withBook, Quote(QStringLiteral("q"), QStringLiteral("Not to be"), book));
    // One accented code point and a plain letter with a combining accent must count as the same
    // text.
    EXPECT_EQ(Quote(QStringLiteral("q"), QString::fromUtf8("caf\u00E9")),
              Quote(QStringLiteral("q"), QString::fromUtf8("cafe\u0301")));
}
