/*
 * Exercises list helpers that drop repeated elements and move an element by position or by value.
 * Most cases spell a list as a short word, one letter per element, so that an expected order can
 * be read at a glance.
 */
#include "kit/model/CollectionHelpers.h"
#include "kit/model/Author.h"

#include <gtest/gtest.h>

using namespace shelvara;

namespace {
QList<QString> letters(const char* text) {
    QList<QString> list;
    for (const char* c = text; *c; ++c)
        list.append(QString(QLatin1Char(*c)));
    return list;
}
} // namespace

TEST(CollectionHelpers, UniquesKeepsFirstOccurrences) {
    // Letter case counts: the second b goes, while a and A both stay.
    EXPECT_EQ(uniques(letters("babA")), letters("baA"));
    EXPECT_EQ(uniques(QList<QString>()), QList<QString>());
    const Author a(QStringLiteral("1"), QStringLiteral("A"));
    const Author b(QStringLiteral("2"), QStringLiteral("B"));
    EXPECT_EQ(uniques(QList<Author>{a, b, a, b, a}), (QList<Author>{a, b}));
}

TEST(CollectionHelpers, MoveFromTo) {
    struct Case {
        qsizetype from;
        qsizetype to;
        const char* expected;
    };
    // The target is the position after removal: moving 0 to 2 takes a out, leaving bcd, and
    // inserts it at index 2, giving bcad.
    const Case cases[] = {
        {0, 2, "bcad"},
        {0, 1, "bacd"},
        {3, 0, "dabc"},
        {1, 0, "bacd"},
        {2, 2, "abcd"},
        {1, 3, "acdb"},
        // Positions outside the list change nothing.
        {-1, 2, "abcd"},
        {0, 4, "abcd"},
        {4, 0, "abcd"},
        {7, 9, "abcd"},
    };
    for (const Case& c : cases) {
        QList<QString> list = letters("abcd");
        move(list, c.from, c.to);
        EXPECT_EQ(list, letters(c.expected)) << c.from << " -> " << c.to;
    }
    QList<QString> empty;
    move(empty, 0, 0);
    EXPECT_TRUE(empty.isEmpty());
}

TEST(CollectionHelpers, MoveElement) {
    QList<QString> list = letters("abcd");
    // An element that is not in the list leaves it unchanged, as does a target past the end
    // further down.
    move(list, QStringLiteral("z"), 0);
    EXPECT_EQ(list, letters("abcd"));
    move(list, QStringLiteral("c"), 0);
    EXPECT_EQ(list, letters("cabd"));
    move(list, QStringLiteral("c"), 9);
    EXPECT_EQ(list, letters("cabd"));
}
