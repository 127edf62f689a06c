// The one library search rule: the search form of texts, the fields and their order.

#include "kit/persistence/BookSearch.h"

#include <gtest/gtest.h>

using namespace shelvara;

namespace {
QString u8(const char* text) {
    return QString::fromUtf8(text);
}
} // namespace

TEST(BookSearch, FoundInFoldsCaseAndDiacriticsOnBothSides) {
    struct Case {
        const char* text;
        const char* query;
        bool expected;
    };
    const Case cases[] = {
        {"Cr\u00E8me Br\u00FBl\u00E9e", "BRULEE", true},
        {"Cr\u00E8me Br\u00FBl\u00E9e", "br\u00FBl", true},
        {"abc", "", false},
        {"abc", "\u2014\u2026", false}, // normalises to nothing: matches nothing
        {"Anything at all", ";;;", false},
        {"\u039F\u03B4\u03CD\u03C3\u03C3\u03B5\u03B9\u03B1", "\u03BF\u03B4\u03C5\u03C3",
         true}, // Greek, case and accent folded
        {"\u039F\u03B4\u03CD\u03C3\u03C3\u03B5\u03B9\u03B1", "\u03B9\u03BB\u03B9\u03AC\u03B4\u03B1", false},
        {"English title", "\u03BF\u03B4", false}, // a Greek query does not match a text without it
        {"Stra\u00DFe", "STRASSE", false},        // no locale-specific expansions
        {"Harry Potter", "potter", true},
        {"Harry Potter", "potters", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BookSearch(u8(c.query)).foundIn(u8(c.text)), c.expected)
            << c.text << " / " << c.query;
}

TEST(BookSearch, TriesTheFieldsInOrderUntilOneContainsTheSearch) {
    using Field = BookSearch::Field;
    const BookSearch search(u"Austen"_qs);
    ASSERT_TRUE(search.isActive());
    EXPECT_EQ(search.searchText(), u"austen"_qs);
    std::vector<Field> asked;
    EXPECT_TRUE(search.matches([&](Field field) {
        asked.push_back(field);
        return field == Field::tagNames;
    }));
    EXPECT_EQ(asked, (std::vector<Field>{Field::title, Field::authorsNameFirst, Field::authorsSurnameFirst,
                                         Field::tagNames}));
    asked.clear();
    EXPECT_FALSE(search.matches([&](Field field) {
        asked.push_back(field);
        return false;
    }));
    EXPECT_EQ(asked, std::vector<Field>(BookSearch::fields.begin(), BookSearch::fields.end()));

    // No search at all, and a search that folds to nothing, which is contained in nothing.
    EXPECT_FALSE(BookSearch(std::nullopt).isActive());
    EXPECT_FALSE(BookSearch(u""_qs).isActive());
    const BookSearch nothing(u",,,"_qs);
    EXPECT_TRUE(nothing.isActive());
    EXPECT_FALSE(nothing.matches([](Field) { return true; }));

    const QList<Author> authors{Author(u"A"_qs, u"Jane"_qs, u"Austen"_qs),
                                Author(u"B"_qs, std::nullopt, u"Smith"_qs)};
    EXPECT_EQ(BookSearch::joinedAuthors(authors, false), u"Jane Austen, Smith"_qs);
    EXPECT_EQ(BookSearch::joinedAuthors(authors, true), u"Austen Jane, Smith"_qs);
}
