/*
 * Checks the order in which authors, categories and tags are shown to the reader. The sorts work
 * in place, and the samples mix upper and lower case to show that it is ignored.
 */
#include "kit/model/DisplayOrder.h"

#include <gtest/gtest.h>

using namespace shelvara;

TEST(DisplayOrder, AuthorsBySurnameWithoutSurnameFirst) {
    QList<Author> authors = {Author(QStringLiteral("1"), std::nullopt, QStringLiteral("smith")),
                             Author(QStringLiteral("2"), std::nullopt, QStringLiteral("Adams")),
                             Author(QStringLiteral("3"), QStringLiteral("Solo")),
                             Author(QStringLiteral("4"), std::nullopt, QStringLiteral("ADAMS"))};
    // Author 3 has no surname and goes first; 2 and 4 differ only in case and keep their input
    // order.
    DisplayOrder::sortAuthors(authors);
    QStringList ids;
    for (const Author& author : authors)
        ids.append(author.id());
    EXPECT_EQ(ids, (QStringList{"3", "2", "4", "1"})); // stable for equal keys
}

TEST(DisplayOrder, CategoriesAndTags) {
    QList<Category> categories = {Category(QStringLiteral("1"), QStringLiteral("b")),
                                  Category(QStringLiteral("2"), QStringLiteral("A"))};
    DisplayOrder::sortCategories(categories);
    EXPECT_EQ(categories.first().name(), QStringLiteral("A"));

    QList<Tag> tags = {Tag(QStringLiteral("1"), QStringLiteral("Tag 10"), 0),
                       Tag(QStringLiteral("2"), QStringLiteral("tag 2"), 0),
                       Tag(QStringLiteral("3"), QStringLiteral("Alpha"), 0)};
    // Digits are compared as numbers, so 2 comes before 10; comparing character by character would
    // reverse them.
    DisplayOrder::sortTags(tags);
    QStringList names;
    for (const Tag& tag : tags)
        names.append(tag.name());
    EXPECT_EQ(names, (QStringList{"Alpha", "tag 2", "Tag 10"}));
}
