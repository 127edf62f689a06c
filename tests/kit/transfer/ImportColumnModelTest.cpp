// The import's vocabulary: field cases and raw values, the chosen columns and the mapping rows.

#include "TestPrinters.h"
#include "kit/transfer/ImportHeaderItem.h"
#include "kit/transfer/ImportHeaders.h"
#include "kit/transfer/ImportItem.h"

#include <QSet>
#include <gtest/gtest.h>

using shelvara::ImportHeaderItem;
using shelvara::ImportItem;

// Pins the raw spelling of each item and the order of the list: raw must name the items in the
// same order as allImportHeaderItems(), because the two are compared index by index.
TEST(ImportHeaderItem, RawValuesRoundTripExactly) {
    const QStringList raw = {"Title",        "Isbn10",     "Isbn13",        "GoogleId",        "Goodread",
                             "AuthorList",   "Categories", "Publisher",     "ReleaseDate",     "Description",
                             "Rating",       "Pages",      "ReadingStatus", "PersonalComment", "StartedDate",
                             "FinishedDate", "Language"};
    const auto& all = shelvara::allImportHeaderItems();
    // Stops the test on a mismatch, since the loop reads raw at every index of all.
    ASSERT_EQ(all.size(), raw.size());
    for (qsizetype i = 0; i < all.size(); ++i) {
        EXPECT_EQ(shelvara::rawValue(all[i]), raw[i]);
        EXPECT_EQ(shelvara::importHeaderItemFromRawValue(raw[i]), all[i]);
    }
    // The lookup is exact: "Title" is known, "title" is not, and an empty string gives no item
    // either.
    EXPECT_FALSE(shelvara::importHeaderItemFromRawValue("title").has_value());
    EXPECT_FALSE(shelvara::importHeaderItemFromRawValue("").has_value());
}

TEST(ImportHeaders, StartsWithEveryFieldAbsent) {
    const shelvara::ImportHeaders headers;
    for (const auto& field :
         {headers.title, headers.isbn10, headers.isbn13, headers.googleId, headers.goodreadId,
          headers.authorList, headers.language, headers.categories, headers.publisher, headers.releaseDate,
          headers.description, headers.rating, headers.pages, headers.readState, headers.personalComment,
          headers.dateStartRead, headers.dateEndRead})
        EXPECT_FALSE(field.has_value());
}

TEST(ImportItem, EqualityAndHashCoverEveryField) {
    // The two items differ in the header item alone, so equality or a hash that left it out would
    // fail here.
    const ImportItem file("file", std::nullopt, "File", std::nullopt, "Choose");
    const ImportItem title("file", ImportHeaderItem::title, "File", std::nullopt, "Choose");
    EXPECT_NE(file, title);
    EXPECT_NE(qHash(file), qHash(title));

    ImportItem named = title;
    EXPECT_EQ(named, title);
    EXPECT_EQ(qHash(named), qHash(title));
    named.name = QString();
    EXPECT_NE(named, title); // an empty name is not an absent one
    EXPECT_NE(qHash(named), qHash(title));
    named.name = "Title";
    EXPECT_NE(named, title);

    // By now named carries the name "Title", so it differs from title; the second title is the one
    // duplicate, and four entries leave three.
    const QSet<ImportItem> set = {file, title, named, title};
    EXPECT_EQ(set.size(), 3);
}
