/*
 * Feeds Google Books JSON to JsonReader and checks either the records that come out or the kind of
 * error. The first test walks a stored search answer field by field, the second tries small but
 * legal shapes, and the third runs a table of broken answers. The tests share no state beyond the
 * constant text in fixtures, half of which returns in the table as a truncated answer. Together
 * they fix one rule: a missing or null optional field stays empty, while a wrong type or a missing
 * id fails the whole decode.
 */
#include "Fixtures.h"
#include "kit/remote/GoogleBook.h"
#include "kit/remote/Item.h"

#include <gtest/gtest.h>

using namespace shelvara;

TEST(GoogleBooksFormat, DecodesEveryRecordOfASearchAnswer) {
    const auto answer = JsonReader::decode<GoogleBook>(fixtures::googleSearchAnswer);
    // An ASSERT, because the lines below dereference the answer. The streamed text is evaluated
    // only on failure, so error() is not called on a good answer.
    ASSERT_TRUE(answer) << answer.error().description().toStdString();
    EXPECT_EQ(answer->kind, QStringLiteral("books#volumes"));
    EXPECT_EQ(answer->totalItems, 2);
    ASSERT_TRUE(answer->items);
    // The size is asserted because at(0) and at(1) below need both records.
    ASSERT_EQ(answer->items->size(), 2);

    const Item& item = answer->items->at(0);
    EXPECT_EQ(item.id, QStringLiteral("zyTCAlFPjgYC"));
    EXPECT_EQ(item.etag, QStringLiteral("f0zKg75Mx/I"));
    ASSERT_TRUE(item.volumeInfo);
    const VolumeInfo& info = *item.volumeInfo;
    EXPECT_EQ(info.title, QStringLiteral("Sea Glass"));
    EXPECT_EQ(info.authors,
              (QList<QString>{QStringLiteral("Dazudu K. Le Rizu"), QStringLiteral("Mara Vell")}));
    // Markup passes through untouched: the decoder neither strips the tags here nor resolves the
    // &quot; in the snippet below.
    EXPECT_EQ(info.volumeInfoDescription, QStringLiteral("A novel about the <b>tide</b>."));
    ASSERT_TRUE(info.industryIdentifiers);
    EXPECT_EQ(info.industryIdentifiers->at(1).identifier, QStringLiteral("9780123456786"));
    // An empty optional compares unequal to 320, so a missing count fails here without a separate
    // presence check.
    EXPECT_EQ(info.pageCount, 320);
    EXPECT_EQ(info.averageRating, 4.0); // a whole number fills a Double
    EXPECT_EQ(info.readingModes->text, true);
    EXPECT_EQ(info.panelizationSummary->containsImageBubbles, false);
    // A missing link becomes an empty string, which does not contain "zoom=4", so absence fails
    // the check.
    EXPECT_EQ(info.imageLinks->large.value_or(QString()).contains(QLatin1String("zoom=4")), true);
    EXPECT_FALSE(info.imageLinks->small);
    EXPECT_EQ(item.saleInfo->listPrice->amount, 9.99);
    // Offer prices are whole millionths, 7490000 for 7.49, while listPrice above holds the
    // fraction 9.99 directly.
    EXPECT_EQ(item.saleInfo->offers->first().retailPrice->amountInMicros, 7490000);
    // "epub" and "pdf" are two records of one type.
    EXPECT_EQ(item.accessInfo->epub->isAvailable, true);
    EXPECT_EQ(item.accessInfo->pdf->isAvailable, false);
    EXPECT_FALSE(item.accessInfo->pdf->acsTokenLink);
    EXPECT_EQ(item.searchInfo->textSnippet, QStringLiteral("A novel about the &quot;tide&quot;."));

    const Item& sparse = answer->items->at(1);
    EXPECT_FALSE(sparse.saleInfo);
    EXPECT_FALSE(sparse.volumeInfo->pageCount); // null leaves it empty
    EXPECT_FALSE(sparse.volumeInfo->imageLinks);
}

TEST(GoogleBooksFormat, EdgeShapesDecodeAsTheyShould) {
    // No top-level key is required, so an empty object is a valid answer with nothing in it.
    const auto empty = JsonReader::decode<GoogleBook>("{}");
    ASSERT_TRUE(empty);
    EXPECT_FALSE(empty->kind);
    EXPECT_FALSE(empty->totalItems);
    EXPECT_FALSE(empty->items);

    const auto noItems = JsonReader::decode<GoogleBook>(R"({"items": []})");
    ASSERT_TRUE(noItems);
    // An empty list is present but has no elements, which differs from the missing list above.
    ASSERT_TRUE(noItems->items);
    EXPECT_TRUE(noItems->items->isEmpty());

    const auto idOnly = JsonReader::decode<Item>(R"({"id": "x1"})");
    ASSERT_TRUE(idOnly);
    EXPECT_EQ(idOnly->id, QStringLiteral("x1"));
    EXPECT_FALSE(idOnly->volumeInfo);

    // Only the key "description" fills the description; the field's own name is an unknown key.
    const auto described = JsonReader::decode<Item>(
        R"({"id": "x", "volumeInfo": {"volumeInfoDescription": "wrong", "authors": [], "pageCount": 1.0e2}})");
    ASSERT_TRUE(described);
    EXPECT_FALSE(described->volumeInfo->volumeInfoDescription);
    // The empty list was given, so the field holds a list with no entries. A missing key would
    // leave the field without a value and fail this comparison.
    EXPECT_EQ(described->volumeInfo->authors, QList<QString>());
    // The value counts, not the spelling: 1.0e2 is a whole number and fills an integer, while
    // 320.5 is refused in the table below.
    EXPECT_EQ(described->volumeInfo->pageCount, 100);
}

TEST(GoogleBooksFormat, BrokenAnswersFailAsAWhole) {
    // One row of the table; the name appears in the failure message to tell which row broke.
    struct Case {
        const char* name;
        QByteArray json;
        JsonDecodingError expected;
    };
    // A null id counts as a missing key, although null is accepted for optional fields. The number
    // 9223372036854775808 is 2^63, one more than a signed 64-bit integer can hold, and is refused
    // rather than wrapped or rounded. Several rows hide the fault deep inside a record, to show
    // that one bad field is not skipped.
    const std::vector<Case> cases = {
        {"empty body", "", JsonDecodingError::dataCorrupted},
        {"not json", "<html><body>Service Unavailable</body></html>", JsonDecodingError::dataCorrupted},
        {"truncated", fixtures::googleSearchAnswer.left(fixtures::googleSearchAnswer.size() / 2),
         JsonDecodingError::dataCorrupted},
        {"root array", R"([{"id": "x"}])", JsonDecodingError::typeMismatch},
        {"item without id", R"({"items": [{"id": "a"}, {"kind": "books#volume"}]})",
         JsonDecodingError::keyNotFound},
        {"item with null id", R"({"items": [{"id": null}]})", JsonDecodingError::keyNotFound},
        {"numeric id", R"({"items": [{"id": 12}]})", JsonDecodingError::typeMismatch},
        {"items not a list", R"({"items": {"id": "a"}})", JsonDecodingError::typeMismatch},
        {"item not an object", R"({"items": ["a"]})", JsonDecodingError::typeMismatch},
        {"page count as text", R"({"items": [{"id": "a", "volumeInfo": {"pageCount": "320"}}]})",
         JsonDecodingError::typeMismatch},
        {"page count with fraction", R"({"items": [{"id": "a", "volumeInfo": {"pageCount": 320.5}}]})",
         JsonDecodingError::typeMismatch},
        {"page count beyond 64 bits",
         R"({"items": [{"id": "a", "volumeInfo": {"pageCount": 9223372036854775808}}]})",
         JsonDecodingError::typeMismatch},
        {"number among authors", R"({"items": [{"id": "a", "volumeInfo": {"authors": ["A", 3]}}]})",
         JsonDecodingError::typeMismatch},
        {"rating as text", R"({"items": [{"id": "a", "volumeInfo": {"averageRating": "4.5"}}]})",
         JsonDecodingError::typeMismatch},
        {"bool as number in an unread record", R"({"items": [{"id": "a", "saleInfo": {"isEbook": 1}}]})",
         JsonDecodingError::typeMismatch},
        {"nested record as text", R"({"items": [{"id": "a", "volumeInfo": {"imageLinks": "none"}}]})",
         JsonDecodingError::typeMismatch},
        {"total as text", R"({"totalItems": "2"})", JsonDecodingError::typeMismatch},
        {"deep in offers",
         R"({"items": [{"id": "a", "saleInfo": {"offers": [{"listPrice": {"amountInMicros": 1.5}}]}}]})",
         JsonDecodingError::typeMismatch},
    };
    for (const Case& test : cases) {
        const auto answer = JsonReader::decode<GoogleBook>(test.json);
        // The next line reads error(), which needs a failed result, so a row that decodes by
        // mistake ends the test here.
        ASSERT_FALSE(answer) << test.name;
        EXPECT_TRUE(answer.error().is(test.expected))
            << test.name << ": " << answer.error().description().toStdString();
    }
    // The same rules hold for a single volume.
    EXPECT_FALSE(JsonReader::decode<Item>(R"({"kind": "books#volume"})"));
    // An empty array does not pass for an empty record.
    EXPECT_FALSE(JsonReader::decode<Item>(R"({"id": "a", "volumeInfo": []})"));
}
