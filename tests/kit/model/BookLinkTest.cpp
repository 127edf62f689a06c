/*
 * Checks the reading of book links into identifiers and the writing of identifiers into links, and
 * that the two agree. Tables of links and identifiers give the expected value or error, and the
 * remaining checks send an identifier through a link and back. Reading accepts both text and a
 * QUrl.
 */
#include "kit/model/BookLink.h"

#include <gtest/gtest.h>
#include <optional>

using namespace shelvara;

namespace {

// A row sets either an id or an error. The refused branch dereferences error without testing it,
// so a row without an id must name one.
struct LinkCase {
    const char* link;
    std::optional<const char*> id; // absent: refused
    std::optional<BookLinkError> error = std::nullopt;
};

} // namespace

// A missing id and an invalid one are different errors: the first means no parameter of exactly
// that name, the second a value that is empty, blank or holds a line break. In "x=1?id=ABC" the
// second question mark belongs to the value of x, so no id is found. In "shelvara:book" the word
// is a path and not a host.
TEST(BookLink, ReadsOnlyWellFormedBookLinks) {
    const LinkCase cases[] = {
        {"shelvara://book?id=ABC", "ABC"},
        {"shelvara://book/?id=ABC", "ABC"},
        {"shelvara://book?id=0f8fad5b-d9cb-469f-a165-70867728950e", "0f8fad5b-d9cb-469f-a165-70867728950e"},
        {"shelvara://book?id=9780306406157", "9780306406157"},
        {"shelvara://book?id=A%20B%26C", "A B&C"}, // decoded once
        // Another scheme is not ours.
        {"http://book?id=ABC", std::nullopt, BookLinkError::wrongScheme},
        {"file:///book?id=ABC", std::nullopt, BookLinkError::wrongScheme},
        // No identifier, or an empty one.
        {"shelvara://book", std::nullopt, BookLinkError::missingId},
        {"shelvara://book?", std::nullopt, BookLinkError::missingId},
        {"shelvara://book?id=", std::nullopt, BookLinkError::invalidId},
        {"shelvara://book?id=%20%20", std::nullopt, BookLinkError::invalidId},
        {"shelvara://book?id=A%0AB", std::nullopt, BookLinkError::invalidId},
        {"shelvara://book?ID=ABC", std::nullopt, BookLinkError::missingId},
        // Anything besides the one identifier.
        {"shelvara://book?x=1?id=ABC", std::nullopt, BookLinkError::missingId},
        {"shelvara://book?id=A&b=C", std::nullopt, BookLinkError::unexpectedPart},
        {"shelvara://book?id=A&id=B", std::nullopt, BookLinkError::unexpectedPart},
        {"shelvara://book/other?id=ABC", std::nullopt, BookLinkError::unexpectedPart},
        {"shelvara://book?id=ABC#top", std::nullopt, BookLinkError::unexpectedPart},
        // The host is exactly "book".
        {"shelvara://books?id=ABC", std::nullopt, BookLinkError::wrongHost},
        {"shelvara://BOOK?id=ABC", std::nullopt, BookLinkError::wrongHost},
        {"shelvara://user@book?id=ABC", std::nullopt, BookLinkError::wrongHost},
        {"shelvara://book:80?id=ABC", std::nullopt, BookLinkError::wrongHost},
        {"shelvara:book?id=ABC", std::nullopt, BookLinkError::wrongHost},
        // Not a link at all.
        {"", std::nullopt, BookLinkError::notALink},
        {"shelvara://bo ok?id=ABC", std::nullopt, BookLinkError::notALink},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.link);
        const auto result = BookLink::bookId(QString::fromUtf8(entry.link));
        if (entry.id) {
            ASSERT_TRUE(result.has_value()) << result.error().message().toStdString();
            EXPECT_EQ(*result, QString::fromUtf8(*entry.id));
        } else {
            ASSERT_FALSE(result.has_value()) << result->toStdString();
            EXPECT_TRUE(result.error().is(*entry.error)) << result.error().message().toStdString();
            EXPECT_FALSE(result.error().message().isEmpty());
        }
    }
}

// The limit for an identifier is 256 characters in percent-encoded form. Thus 28 times "本" gives
// 252 and passes, while 29 times gives 261. With 85 spaces and an x the length is 85 * 3 + 1 =
// 256, just allowed. An emoji takes twelve, so 21 fit with 252 and 22 do not.
TEST(BookLink, RefusesOverlongLinksAndIdentifiers) {
    EXPECT_FALSE(BookLink::bookId(QStringLiteral("shelvara://book?id=") + QString(5000, u'a')).has_value());
    // Identifiers are measured as the link writes them: "本" takes nine characters, a space three.
    const QString wide = QStringLiteral("本");
    const struct {
        QString id;
        bool accepted;
    } cases[] = {
        {QString(256, u'a'), true},
        {QString(257, u'a'), false},
        {wide.repeated(28), true},
        {wide.repeated(29), false},
        {wide.repeated(256), false},
        {QString(85, u' ') + QStringLiteral("x"), true},
        {QString(86, u' ') + QStringLiteral("x"), false},
        {QStringLiteral("😀").repeated(21), true},
        {QStringLiteral("😀").repeated(22), false},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.id.left(8).toStdString() + " x" + std::to_string(entry.id.size()));
        const QString link = BookLink::url(entry.id).toString(QUrl::FullyEncoded);
        EXPECT_EQ(BookLink::bookId(link).has_value(), entry.accepted);
        // What is read back in any written form makes a link that is read again.
        const QString raw = QStringLiteral("shelvara://book?id=") + entry.id;
        // The unencoded link may be refused, and then there is nothing to check. An accepted one
        // must not yield an identifier whose own encoded link exceeds the maximum.
        if (const auto id = BookLink::bookId(raw)) {
            EXPECT_LE(BookLink::url(*id).toString(QUrl::FullyEncoded).size(), BookLink::maximumLength);
            EXPECT_EQ(BookLink::bookId(BookLink::url(*id)).value_or(QString()), *id);
        }
    }
}

// The second identifier holds characters that separate parts of a link, so it survives only if
// they are encoded when written and decoded once when read. Its plus sign must come back as a plus
// and not as a space.
TEST(BookLink, TheLinkOfAnIdentifierReadsBackToIt) {
    for (const QString& id :
         {QStringLiteral("ABC"), QStringLiteral("A B&C=D?E#F/G%H+I"), QStringLiteral("Ünïcödé-本"),
          QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e")}) {
        const QUrl url = BookLink::url(id);
        // A refused link gives an empty string here, which differs from these identifiers and so
        // fails the comparison.
        EXPECT_EQ(BookLink::bookId(url).value_or(QString()), id) << url.toString().toStdString();
        EXPECT_EQ(BookLink::bookId(url.toString(QUrl::FullyEncoded)).value_or(QString()), id);
    }
}
