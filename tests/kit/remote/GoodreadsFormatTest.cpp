/*
 * Checks the mapping from Goodreads XML to records, before any conversion to a Book. Text is
 * passed on nearly as it stands: descriptions keep their HTML, and "nophoto" covers and odd page
 * counts remain, since sorting them out is left to the step that builds the Book. A value that
 * cannot be used empties its own field and nothing else. Only text that is not well-formed XML
 * makes the parse as a whole fail, for both kinds of answer.
 */
#include "Fixtures.h"
#include "kit/remote/GoodreadsBookDetails.h"
#include "kit/remote/GoodreadsSearchList.h"

#include <gtest/gtest.h>

using namespace shelvara;

TEST(GoodreadsFormat, MapsASearchAnswer) {
    const auto answer = GoodreadsSearchList::parse(fixtures::goodreadsSearchAnswer);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->nodeName, QStringLiteral("GoodreadsResponse"));
    ASSERT_TRUE(answer->search && answer->search->results);
    // This and the references below point into answer, so answer has to stay alive and unchanged
    // while they are used.
    const QList<GoodreadsWork>& works = answer->search->results->work;
    ASSERT_EQ(works.size(), 2);

    const GoodreadsWork& work = works[0];
    // An element with attributes becomes a small record: its text is read as the number in id, its
    // attribute as type. Hence the doubled id here.
    EXPECT_EQ(work.id->id, 4640799);
    EXPECT_FALSE(work.id->type); // "integer" is a word, not a number
    EXPECT_EQ(work.booksCount->id, 57);
    EXPECT_EQ(work.originalPublicationYear->id, 1999);
    EXPECT_EQ(work.averageRating, 4.47);
    ASSERT_TRUE(work.bestBook);
    EXPECT_EQ(work.bestBook->id->id, 12345);
    EXPECT_EQ(work.bestBook->title,
              QStringLiteral("Sea Glass\n      (Harbour, #1)")); // trimmed at the ends only
    EXPECT_EQ(work.bestBook->author->name, QStringLiteral("Mara J. Vell"));
    EXPECT_TRUE(work.bestBook->smallImageURL->endsWith(QLatin1String("12345.jpg")));

    const GoodreadsWork& second = works[1];
    EXPECT_FALSE(second.bestBook->id);
    EXPECT_EQ(second.bestBook->title, QStringLiteral("Salt & Stone"));
    ASSERT_TRUE(second.originalPublicationDay);      // an element with attributes but no text ...
    EXPECT_FALSE(second.originalPublicationDay->id); // ... has no number
    EXPECT_TRUE(second.bestBook->imageURL->contains(QLatin1String("nophoto"))); // kept by the mapping
}

TEST(GoodreadsFormat, MapsADetailsAnswer) {
    const auto answer = GoodreadsBookDetails::parse(fixtures::goodreadsDetailsAnswer);
    ASSERT_TRUE(answer && answer->book);
    const GoodreadsResponseBook& book = *answer->book;
    // In this answer the id has no attribute, so it is a plain number and not a record as in the
    // search answer.
    EXPECT_EQ(book.id, 12345);
    EXPECT_EQ(book.title, QStringLiteral("Sea Glass"));
    EXPECT_EQ(book.isbn, QStringLiteral("0123456789"));
    EXPECT_EQ(book.isbn13, QStringLiteral("9780123456786"));
    EXPECT_EQ(book.publicationYear, 2005);
    EXPECT_EQ(book.publicationMonth, 3);
    EXPECT_EQ(book.publicationDay, 14);
    // The "&amp;" is still there because CDATA is not decoded by the XML parser. Decoding it here
    // as well would decode it twice by the time the Book is built.
    EXPECT_EQ(book.bookDescription,
              QStringLiteral("A novel about the <b>tide</b>.<br /><br />Second &amp; last paragraph."));
    EXPECT_EQ(book.numPages, QStringLiteral("320"));
    EXPECT_EQ(book.url, QStringLiteral("https://www.goodreads.com/book/show/12345.Sea_Glass"));
    ASSERT_EQ(book.authors.size(), 1);
    EXPECT_EQ(book.authors[0].author->name, QStringLiteral("Mara J. Vell"));
    // The author's id stays text, unlike the book's.
    EXPECT_EQ(book.authors[0].author->id, QStringLiteral("1077326"));
}

TEST(GoodreadsFormat, UnusableValuesLeaveOnlyTheirFieldEmpty) {
    const auto answer = GoodreadsBookDetails::parse(QByteArray(R"(<GoodreadsResponse><book>
        <id>12x</id>
        <title>Kept</title>
        <isbn></isbn>
        <isbn13><![CDATA[  ]]></isbn13>
        <publication_year>soon</publication_year>
        <publication_month>+3</publication_month>
        <publication_day>99999999999999999999</publication_day>
        <average_rating>4,5</average_rating>
        <num_pages>about 300</num_pages>
        <publisher type="text">Has an attribute</publisher>
        <url>a</url><url>b</url>
        <authors><author><name>One</name></author><author><name>Two</name></author></authors>
        <authors><author><name>Three</name></author></authors>
      </book></GoodreadsResponse>)"));
    ASSERT_TRUE(answer && answer->book);
    const GoodreadsResponseBook& book = *answer->book;
    // "12x" gives no number at all; the leading 12 is not taken.
    EXPECT_FALSE(book.id);
    EXPECT_EQ(book.title, QStringLiteral("Kept"));
    EXPECT_FALSE(book.isbn); // empty element: absent, not ""
    EXPECT_FALSE(book.isbn13);
    EXPECT_FALSE(book.publicationYear);
    // A leading plus sign is accepted as part of a number.
    EXPECT_EQ(book.publicationMonth, 3);
    EXPECT_FALSE(book.publicationDay); // does not fit in 64 bits
    // The decimal separator is a point whatever the language of the system, so "4,5" is read
    // neither as 4.5 nor as 4.
    EXPECT_FALSE(book.averageRating);
    EXPECT_EQ(book.numPages, QStringLiteral("about 300")); // stays text
    EXPECT_FALSE(book.publisher);                          // a node, not a plain value
    EXPECT_FALSE(book.url);                                // repeated
    // Each authors element gives one entry, so the three names result in two entries. The unusable
    // first one keeps its place, which leaves "Three" at index 1.
    ASSERT_EQ(book.authors.size(), 2);
    EXPECT_FALSE(book.authors[0].author); // two authors in one element: none taken
    EXPECT_EQ(book.authors[1].author->name, QStringLiteral("Three"));
}

TEST(GoodreadsFormat, WorkListsAndBrokenText) {
    const auto one = GoodreadsSearchList::parse(fixtures::goodreadsSearch({{7, QStringLiteral("Only")}}));
    ASSERT_TRUE(one);
    // A single work still arrives as a list of one, although a repeated element is what marks a
    // list in XML.
    EXPECT_EQ(one->search->results->work.size(), 1);
    const auto none =
        GoodreadsSearchList::parse("<GoodreadsResponse><search><results/></search></GoodreadsResponse>");
    ASSERT_TRUE(none);
    // An empty results element is present and holds an empty list, which differs from an answer
    // without results.
    EXPECT_TRUE(none->search->results->work.isEmpty());
    // The name of the document element is not checked.
    EXPECT_TRUE(GoodreadsSearchList::parse("<anything><search/></anything>")->search);

    // In turn: no text, JSON, elements left open, a real answer cut off in the middle, and an HTML
    // page. As the root name is not checked, the HTML fails only because its br element is never
    // closed.
    for (const QByteArray& broken :
         {QByteArray(), QByteArray("{\"items\": []}"), QByteArray("<GoodreadsResponse><search>"),
          fixtures::goodreadsSearchAnswer.left(400), QByteArray("<html><body>Oops<br></body></html>")}) {
        EXPECT_FALSE(GoodreadsSearchList::parse(broken)) << broken.constData();
        EXPECT_FALSE(GoodreadsBookDetails::parse(broken)) << broken.constData();
    }
}
