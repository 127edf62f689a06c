/*
 * Checks how a Book is built from the three kinds of remote record: a Google Books item, a
 * Goodreads details book and a Goodreads search work. Each test parses text first and hands the
 * mapped record to the Book constructor, so parser and conversion are exercised together. Whole
 * answers come from the fixtures; small fragments go through the helpers below. Shared rules run
 * through the tests: the id is the best identifier present, unusable values leave their field
 * empty, and dates count only when complete and real. One check changes the process-wide
 * preferences and has to restore them.
 */
#include "Fixtures.h"
#include "kit/model/Book.h"
#include "kit/remote/GoodreadsBookDetails.h"
#include "kit/remote/GoodreadsSearchList.h"
#include "kit/remote/GoogleBook.h"
#include "kit/remote/Item.h"
#include "kit/remote/JsonReader.h"
#include "kit/remote/RemoteSettings.h"
#include "platform/core/UserDefaults.h"

#include <gtest/gtest.h>

using namespace shelvara;

namespace {

// A decoding failure is recorded with the JSON text and an empty Item is returned, so the test
// continues and reports its other checks too.
Item item(const QByteArray& json) {
    auto decoded = JsonReader::decode<Item>(json);
    EXPECT_TRUE(decoded) << json.constData();
    return decoded.value_or(Item{});
}

// Wraps the fragment in the elements the parser expects, so a test spells out only the fields it
// is about.
GoodreadsResponseBook detailsBook(const QByteArray& bookXml) {
    const auto answer =
        GoodreadsBookDetails::parse("<GoodreadsResponse><book>" + bookXml + "</book></GoodreadsResponse>");
    EXPECT_TRUE(answer && answer->book);
    return answer->book.value_or(GoodreadsResponseBook{});
}

// The root is just "r" because the parser does not check its name; the path search, results, work
// below it does matter.
GoodreadsWork work(const QByteArray& workXml) {
    const auto answer =
        GoodreadsSearchList::parse("<r><search><results><work>" + workXml + "</work></results></search></r>");
    EXPECT_TRUE(answer && answer->search && answer->search->results &&
                !answer->search->results->work.isEmpty());
    return answer->search->results->work.value(0);
}

// Uses the time zone of the machine, as the expected release dates do, so the comparisons hold
// wherever the tests run.
QDateTime localMidnight(int year, int month, int day) {
    return QDate(year, month, day).startOfDay();
}

// Tests the shape only: 36 characters with four hyphens, which is a UUID written without braces.
// With braces it would have 38.
bool isUuid(const QString& text) {
    return text.size() == 36 && text.count(QLatin1Char('-')) == 4;
}

} // namespace

TEST(BookFromGoogleBooks, TakesEveryFieldOfACompleteVolume) {
    const auto answer = JsonReader::decode<GoogleBook>(fixtures::googleSearchAnswer);
    ASSERT_TRUE(answer);
    const Book book(answer->items->at(0), nullptr);
    // The volume also has an ISBN-10 and a Google id, so this shows that the ISBN-13 comes first.
    // The later tests show the rest of the order: ISBN-10, then the id of the service, then a new
    // UUID.
    EXPECT_EQ(book.id, QStringLiteral("9780123456786"));
    EXPECT_EQ(book.googleId, QStringLiteral("zyTCAlFPjgYC"));
    EXPECT_EQ(book.isbn10, QStringLiteral("0123456789"));
    EXPECT_EQ(book.isbn13, QStringLiteral("9780123456786"));
    EXPECT_FALSE(book.goodreadsId);
    EXPECT_EQ(book.title, QStringLiteral("Sea Glass"));
    ASSERT_EQ(book.authorList.size(), 2);
    // The full name is "Dazudu K. Le Rizu". It is cut at the last space, so only the last word
    // becomes the surname.
    EXPECT_EQ(book.authorList[0].name(), QStringLiteral("Dazudu K. Le"));
    EXPECT_EQ(book.authorList[0].surname(), QStringLiteral("Rizu"));
    QList<QString> categories;
    for (const Category& category : book.categoryList)
        categories.append(category.name());
    // "Fiction / Fantasy / General" and "Fiction" are split at the slashes into four pieces; the
    // repeated "Fiction" is dropped and the rest is sorted.
    EXPECT_EQ(categories, (QList<QString>{QStringLiteral("Fantasy"), QStringLiteral("Fiction"),
                                          QStringLiteral("General")}));
    EXPECT_EQ(book.publisher, QStringLiteral("Harbour Press"));
    EXPECT_EQ(book.releaseDate, localMidnight(2005, 3, 14));
    EXPECT_EQ(book.description, QStringLiteral("A novel about the <b>tide</b>.")); // unchanged
    EXPECT_TRUE(book.remoteImageUrl->contains(QLatin1String("zoom=4")));           // large: first present
    EXPECT_TRUE(book.thumbnailRemoteImageUrl->contains(QLatin1String("zoom=1")));
    // In the fixture only the preview link has printsec straight after the id, so this tells it
    // from the info link, which is present as well.
    EXPECT_TRUE(book.googleBookUrlString->startsWith(
        QLatin1String("http://books.google.com/books?id=zyTCAlFPjgYC&printsec")));
    EXPECT_EQ(book.averageRating, 4.0);
    EXPECT_EQ(book.pageCount, 320);
    EXPECT_EQ(book.language, QStringLiteral("en"));
    EXPECT_EQ(book.state, BookState::none);
    EXPECT_EQ(book.readStatus, ReadStatus::toRead);
    EXPECT_FALSE(book.localImage());
}

TEST(BookFromGoogleBooks, IdentifiersDatesAndCategoriesFollowTheirRules) {
    // ISBN-10 alone gives the id; the first ISBN_10 entry counts even without identifier.
    EXPECT_EQ(
        Book(
            item(
                R"({"id":"v","volumeInfo":{"industryIdentifiers":[{"type":"ISBN_10","identifier":"111"}]}})"),
            nullptr)
            .id,
        QStringLiteral("111"));
    const Book firstWins(
        item(
            R"({"id":"v","volumeInfo":{"industryIdentifiers":[{"type":"ISBN_10"},{"type":"ISBN_10","identifier":"222"}]}})"),
        nullptr);
    // The first ISBN_10 entry ends the search although it has no identifier. "222" in the second
    // entry is not used, and the id falls through to the volume's own "v".
    EXPECT_FALSE(firstWins.isbn10);
    EXPECT_EQ(firstWins.id, QStringLiteral("v"));
    // Empty identifiers count as absent.
    const Book emptyIsbn(
        item(R"({"id":"v","volumeInfo":{"industryIdentifiers":[{"type":"ISBN_13","identifier":""}]}})"),
        nullptr);
    EXPECT_FALSE(emptyIsbn.isbn13);
    EXPECT_EQ(emptyIsbn.id, QStringLiteral("v"));
    const Book emptyId(item(R"({"id":""})"), nullptr);
    EXPECT_FALSE(emptyId.googleId);
    // With the only identifier empty, a UUID is made up so that the book still has an id.
    EXPECT_TRUE(isUuid(emptyId.id)) << emptyId.id.toStdString();
    // No volume info: only the identifiers of the item.
    const Book bare(item(R"({"id":"only"})"), nullptr);
    EXPECT_EQ(bare.id, QStringLiteral("only"));
    EXPECT_EQ(bare.googleId, QStringLiteral("only"));
    EXPECT_FALSE(bare.title);
    EXPECT_TRUE(bare.authorList.isEmpty());

    // Only a full year-month-day that exists in the calendar is accepted. 2024-02-29 passes as a
    // leap day, while 2005-02-30, a bare year and a date followed by a time give no date at all,
    // not a rounded or shortened one.
    for (const auto& [text, expected] : std::vector<std::pair<const char*, std::optional<QDateTime>>>{
             {"2005-03-14", localMidnight(2005, 3, 14)},
             {"2024-02-29", localMidnight(2024, 2, 29)},
             {"2005", std::nullopt},
             {"2005-03", std::nullopt},
             {"2005-13-01", std::nullopt},
             {"2005-02-30", std::nullopt},
             {"2005-00-10", std::nullopt},
             {"14-03-2005", std::nullopt},
             {"2005-03-14T10:00:00Z", std::nullopt}}) {
        const Book book(item(QByteArray(R"({"id":"v","volumeInfo":{"publishedDate":")") + text + "\"}}"),
                        nullptr);
        EXPECT_EQ(book.releaseDate, expected) << text;
    }

    // The three texts split into five pieces: "fiction", "Fiction", "Fiction", an empty one after
    // the trailing slash, and "Art". Removing the exact repeat leaves four.
    const Book categorised(
        item(R"({"id":"v","volumeInfo":{"categories":["fiction / Fiction","Fiction / ","Art"]}})"), nullptr);
    QList<QString> names;
    for (const Category& category : categorised.categoryList)
        names.append(category.name());
    // Exact repeats go, case variants stay in their order, the empty piece sorts first.
    EXPECT_EQ(names, (QList<QString>{QString(), QStringLiteral("Art"), QStringLiteral("fiction"),
                                     QStringLiteral("Fiction")}));

    const Book twins(item(R"({"id":"v","volumeInfo":{"authors":["Dazudu K. Le Rizu","Dazudu K. Le Rizu"]}})"),
                     nullptr);
    ASSERT_EQ(twins.authorList.size(), 2);
    // Two authors with the same name are not merged; each gets an id of its own.
    EXPECT_NE(twins.authorList[0].id(), twins.authorList[1].id());

    const Book images(
        item(
            R"({"id":"v","volumeInfo":{"imageLinks":{"thumbnail":"t","large":"l","smallThumbnail":"s"},"infoLink":"i","canonicalVolumeLink":"c"}})"),
        nullptr);
    // The choice follows a preference between sizes, not the order in the JSON, where the
    // thumbnail comes before the large picture.
    EXPECT_EQ(images.remoteImageUrl, QStringLiteral("l"));
    EXPECT_EQ(images.thumbnailRemoteImageUrl, QStringLiteral("t"));
    // Without a preview link the info link is taken, ahead of the canonical one.
    EXPECT_EQ(images.googleBookUrlString, QStringLiteral("i"));
}

TEST(BookFromGoodreads, DetailsBook) {
    const auto answer = GoodreadsBookDetails::parse(fixtures::goodreadsDetailsAnswer);
    ASSERT_TRUE(answer && answer->book);
    const Book book(*answer->book, nullptr);
    EXPECT_EQ(book.id, QStringLiteral("9780123456786"));
    EXPECT_EQ(book.goodreadsId, QStringLiteral("12345"));
    EXPECT_FALSE(book.googleId);
    EXPECT_EQ(book.isbn10, QStringLiteral("0123456789"));
    EXPECT_EQ(book.title, QStringLiteral("Sea Glass"));
    ASSERT_EQ(book.authorList.size(), 1);
    EXPECT_EQ(book.authorList[0].surname(), QStringLiteral("Vell"));
    EXPECT_EQ(book.releaseDate, localMidnight(2005, 3, 14));
    ASSERT_TRUE(book.description);
    EXPECT_TRUE(book.description->contains(QLatin1String("A novel about the tide.")));
    // The Goodreads description is turned from HTML into plain text, whereas the Google one above
    // is kept with its tags.
    EXPECT_FALSE(book.description->contains(QLatin1String("<b>")));
    EXPECT_TRUE(book.remoteImageUrl->endsWith(QLatin1String("12345.jpg")));
    EXPECT_FALSE(book.thumbnailRemoteImageUrl); // "nophoto", judged by itself
    EXPECT_EQ(book.goodreadsUrlString, QStringLiteral("https://www.goodreads.com/book/show/12345.Sea_Glass"));
    EXPECT_EQ(book.averageRating, 4.47);
    EXPECT_EQ(book.pageCount, 320);

    // Without an ISBN-13 the ISBN-10 becomes the id, and the Goodreads number is still kept in its
    // own field. A page count that is not purely a number is dropped, so "about 300" does not
    // become 300.
    const Book byIsbn(detailsBook("<id>12345</id><isbn>0123456789</isbn><num_pages>about 300</num_pages>"),
                      nullptr);
    EXPECT_EQ(byIsbn.id, QStringLiteral("0123456789"));
    EXPECT_EQ(byIsbn.goodreadsId, QStringLiteral("12345"));
    EXPECT_FALSE(byIsbn.pageCount);
    EXPECT_FALSE(byIsbn.description);
    const Book byNumber(detailsBook("<id>777</id><description></description>"), nullptr);
    EXPECT_EQ(byNumber.id, QStringLiteral("777"));
    const Book bare(
        detailsBook("<title>Untitled</title><publication_year>2001</publication_year>"
                    "<publication_month>2</publication_month><publication_day>30</publication_day>"),
        nullptr);
    EXPECT_TRUE(isUuid(bare.id));
    EXPECT_FALSE(bare.goodreadsId);
    EXPECT_FALSE(bare.releaseDate); // February 30th does not exist
    // Inside CDATA the XML parser leaves "&amp;" alone, so the conversion from HTML has to decode
    // it. Trimming keeps the check independent of blank lines that the conversion may leave around
    // a paragraph.
    const Book html(detailsBook("<description><![CDATA[<p>One &amp; two</p>]]></description>"), nullptr);
    EXPECT_EQ(html.description.value_or(QString()).trimmed(), QStringLiteral("One & two"));
}

TEST(BookFromGoodreads, SearchWork) {
    const auto answer = GoodreadsSearchList::parse(fixtures::goodreadsSearchAnswer);
    ASSERT_TRUE(answer);
    const Book book(answer->search->results->work[0], nullptr);
    // The number comes from the best book. The work has its own id, 4640799, which must not end up
    // here.
    EXPECT_EQ(book.id, QStringLiteral("12345"));
    EXPECT_EQ(book.goodreadsId, QStringLiteral("12345"));
    EXPECT_FALSE(book.isbn10);
    EXPECT_FALSE(book.isbn13);
    // A search work carries no page address, so it is put together from the Goodreads site and the
    // book number.
    EXPECT_EQ(book.goodreadsUrlString, QStringLiteral("https://www.goodreads.com/book/show/12345"));
    EXPECT_EQ(book.releaseDate, localMidnight(1999, 7, 21));
    EXPECT_EQ(book.averageRating, 4.47);
    ASSERT_EQ(book.authorList.size(), 1);
    EXPECT_EQ(book.authorList[0].name(), QStringLiteral("Mara J."));
    // "books_count" (57) counts editions: a search work gives no page count.
    EXPECT_FALSE(book.pageCount);
    EXPECT_FALSE(book.description);

    const Book second(answer->search->results->work[1], nullptr);
    // This work has the id 99 but its best book has none, so the book gets a UUID and no page
    // address can be built.
    EXPECT_TRUE(isUuid(second.id));
    EXPECT_FALSE(second.goodreadsId);
    EXPECT_FALSE(second.goodreadsUrlString);
    EXPECT_FALSE(second.remoteImageUrl);
    EXPECT_FALSE(second.thumbnailRemoteImageUrl);
    EXPECT_FALSE(second.releaseDate); // year without month and day

    // All three parts are present here, but there is no month 13, so the date is refused rather
    // than carried over into the next year.
    EXPECT_FALSE(Book(work("<original_publication_year>1999</original_publication_year>"
                           "<original_publication_month>13</original_publication_month>"
                           "<original_publication_day>1</original_publication_day>"),
                      nullptr)
                     .releaseDate);

    // The book page follows the configured Goodreads site.
    platform::UserDefaults::standard().set(QString(RemoteSettings::goodreadsWebAddressKey),
                                           QStringLiteral("https://books.example.org/"));
    // The configured address ends in a slash and the result still has a single one before "book".
    EXPECT_EQ(Book(work("<best_book><id>5</id></best_book>"), nullptr).goodreadsUrlString,
              QStringLiteral("https://books.example.org/book/show/5"));
    // The standard preferences are shared by the whole process. Left in place, the address would
    // reach other tests that expect the default site. The check above does not abort the test when
    // it fails, so this line still runs.
    platform::UserDefaults::standard().remove(QString(RemoteSettings::goodreadsWebAddressKey));
}
