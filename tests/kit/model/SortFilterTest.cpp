/*
 * Checks sort rules and book filters as values. Rules are encoded to a JSON array and decoded
 * again, with the decoder forgiving an unknown type number but rejecting a list whose fields are
 * missing or of the wrong kind. The other tests cover the display text of a rule, when a filter
 * counts as applied, and what equality takes into account.
 */
#include "kit/model/Filter.h"
#include "kit/model/Sort.h"
#include "platform/core/Localized.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace shelvara;

TEST(Sort, DefaultRuleEncodesAsOneObject) {
    const Sort rule;
    EXPECT_EQ(rule.type, SortType::byName);
    EXPECT_EQ(rule.order, -1);
    // The bytes are parsed with Qt rather than compared as text, so the order of the members is
    // free. The numbers are not: by name is 0 and the default order is -1.
    const QJsonDocument document = QJsonDocument::fromJson(Sort::encode({rule}));
    ASSERT_TRUE(document.isArray());
    ASSERT_EQ(document.array().size(), 1);
    const QJsonObject object = document.array().first().toObject();
    EXPECT_EQ(object.size(), 2);
    EXPECT_EQ(object.value(QStringLiteral("type")).toInteger(), 0);
    EXPECT_EQ(object.value(QStringLiteral("order")).toInteger(), -1);
}

// The empty list must come back as an empty list and not as a failure. An order of 0 must survive
// unchanged too.
TEST(Sort, RoundTrips) {
    const QList<QList<Sort>> lists = {
        {},
        {Sort()},
        {Sort(SortType::byAuthor, Sort::orderedAscending), Sort(SortType::byName, Sort::orderedDescending)},
        {Sort(SortType::byRating, 0), Sort(SortType::byReadingDate, 1), Sort(SortType::bySeries, -1),
         Sort(SortType::byInsertionDate, 1), Sort(SortType::byPublicationDate, -1)},
    };
    for (const QList<Sort>& rules : lists) {
        const auto decoded = Sort::decode(Sort::encode(rules));
        ASSERT_TRUE(decoded.has_value());
        EXPECT_EQ(*decoded, rules);
    }
}

// An unknown type such as 9 or -3 becomes by name and keeps its order, so one odd rule does not
// lose the list. A missing or mistyped field fails the whole decoding. A number must be whole and
// fit an integer: 2.0 passes, while 1.5 and 1e30 do not.
TEST(Sort, DecodingRules) {
    struct Case {
        const char* json;
        std::optional<QList<Sort>> expected; // nullopt: decoding fails
    };
    const Case cases[] = {
        {R"([{"type": 9, "order": 1}])", QList<Sort>{Sort(SortType::byName, 1)}},
        {R"([{"type": -3, "order": -1}])", QList<Sort>{Sort(SortType::byName, -1)}},
        {R"([{"order": 1, "type": 6}])", QList<Sort>{Sort(SortType::byRating, 1)}},
        {R"([{"type": 2, "order": 5}])", QList<Sort>{Sort(SortType::bySeries, 5)}}, // order kept as is
        {R"([{"type": 2.0, "order": 1, "extra": true}])", QList<Sort>{Sort(SortType::bySeries, 1)}},
        {R"([])", QList<Sort>{}},
        {R"([{"type": 1}])", std::nullopt},
        {R"([{"order": 1}])", std::nullopt},
        {R"([{"type": "1", "order": 1}])", std::nullopt},
        {R"([{"type": 1.5, "order": 1}])", std::nullopt},
        {R"([{"type": 1, "order": null}])", std::nullopt},
        {R"([{"type": 1, "order": 1e30}])", std::nullopt},
        {R"({"type": 1, "order": 1})", std::nullopt},
        {R"([1, 2])", std::nullopt},
        {R"(not json)", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto decoded = Sort::decode(QByteArray(c.json));
        EXPECT_EQ(decoded.has_value(), c.expected.has_value()) << c.json;
        // The check above does not stop the test on a mismatch, so both optionals are tested
        // before either is dereferenced.
        if (decoded && c.expected) {
            EXPECT_EQ(*decoded, *c.expected) << c.json;
        }
    }
    const auto missing = Sort::decode(R"([{"type": 1}])");
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().is(SortDecodingError::missingOrder));
}

// An order of 0 reads as descending, just like 1; of the orders tried here only -1 reads as
// ascending. The first two checks go through the same string lookup, so the last two pin the
// actual wording, in which by name is shown as "Title".
TEST(Sort, LocalizedString) {
    const QString separator = QStringLiteral(" - ");
    EXPECT_EQ(Sort(SortType::byRating, 0).localizedString(),
              platform::Localized::string(QStringLiteral("SortByRating")) + separator +
                  platform::Localized::string(QStringLiteral("Descending")));
    EXPECT_EQ(Sort().localizedString(), platform::Localized::string(QStringLiteral("SortByName")) +
                                            separator +
                                            platform::Localized::string(QStringLiteral("Ascending")));
    EXPECT_EQ(Sort().localizedString(), QStringLiteral("Title - Ascending"));
    EXPECT_EQ(Sort(SortType::byAuthor, 1).localizedString(), QStringLiteral("Author - Descending"));
}

TEST(Sort, EqualityAndHash) {
    EXPECT_EQ(Sort(SortType::byAuthor, 1), Sort(SortType::byAuthor, 1));
    EXPECT_EQ(qHash(Sort(SortType::byAuthor, 1)), qHash(Sort(SortType::byAuthor, 1)));
    EXPECT_NE(Sort(SortType::byAuthor, 1), Sort(SortType::byAuthor, -1));
    EXPECT_NE(Sort(SortType::byAuthor, 1), Sort(SortType::byName, 1));
}

// Each filter sets a single criterion, because one alone must be enough. A filter with nothing set
// is not applied.
TEST(Filter, IsApplied) {
    Filter filter;
    EXPECT_FALSE(filter.isFilterApplied());
    filter.readStatus = ReadFilter::reading;
    EXPECT_TRUE(filter.isFilterApplied());
    Filter tagged;
    tagged.tagList = {Tag(QStringLiteral("t"), QStringLiteral("Fun"), 0)};
    EXPECT_TRUE(tagged.isFilterApplied());
    Filter series;
    series.seriesList = {Series(QStringLiteral("s"), QStringLiteral("Saga"))};
    EXPECT_TRUE(series.isFilterApplied());
}

// The same tags in another order make a different filter. Raising a tag's count from 1 to 40
// changes neither equality nor hash, which follows from how tags compare.
TEST(Filter, EqualityIsOrderedAndIgnoresTagCounts) {
    const Tag a(QStringLiteral("a"), QStringLiteral("A"), 1);
    const Tag b(QStringLiteral("b"), QStringLiteral("B"), 1);
    Filter first;
    first.tagList = {a, b};
    Filter second;
    second.tagList = {b, a};
    EXPECT_NE(first, second);
    Filter recounted = first;
    recounted.tagList[0].setAssociatedBooksCount(40);
    EXPECT_EQ(first, recounted);
    EXPECT_EQ(qHash(first), qHash(recounted));
    Filter read = first;
    read.readStatus = ReadFilter::read;
    EXPECT_NE(first, read);
    EXPECT_NE(qHash(first), qHash(read));
}
