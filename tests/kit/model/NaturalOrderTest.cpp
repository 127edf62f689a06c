#include "kit/model/NaturalOrder.h"

#include <gtest/gtest.h>

using namespace shelvara;

namespace {

QStringList sortedNames(QStringList names) {
    QList<QString> list = names;
    NaturalOrder::sort(list, [](const QString& name) { return name; });
    return list;
}

} // namespace

TEST(NaturalOrder, OrdersATableOfNames) {
    struct Case {
        QStringList given;
        QStringList expected;
    };
    const Case cases[] = {
        // Digit runs by value, case ignored.
        {{u"Tag 10"_qs, u"tag 9"_qs, u"Alpha"_qs}, {u"Alpha"_qs, u"tag 9"_qs, u"Tag 10"_qs}},
        {{u"Vol 10"_qs, u"Vol 9"_qs, u"Vol 100"_qs, u"Vol 2"_qs},
         {u"Vol 2"_qs, u"Vol 9"_qs, u"Vol 10"_qs, u"Vol 100"_qs}},
        // Leading zeros do not count; numbers longer than any integer type still compare by value.
        {{u"Part 010"_qs, u"Part 9"_qs}, {u"Part 9"_qs, u"Part 010"_qs}},
        {{u"x 100000000000000000000000"_qs, u"x 99999999999999999999999"_qs},
         {u"x 99999999999999999999999"_qs, u"x 100000000000000000000000"_qs}},
        // Names equal but for case keep their order (stable), whichever comes first.
        {{u"poetry"_qs, u"Poetry"_qs, u"Art"_qs}, {u"Art"_qs, u"poetry"_qs, u"Poetry"_qs}},
        {{u"Poetry"_qs, u"poetry"_qs}, {u"Poetry"_qs, u"poetry"_qs}},
        // No locale: code points decide outside digit runs; the empty name comes first.
        {{u"b"_qs, u"\u00e9"_qs, u"a"_qs, u""_qs}, {u""_qs, u"a"_qs, u"b"_qs, u"\u00e9"_qs}},
        // Composed and decomposed accents are the same name.
        {{u"e\u0301b"_qs, u"\u00e9a"_qs}, {u"\u00e9a"_qs, u"e\u0301b"_qs}},
    };
    for (const Case& test : cases)
        EXPECT_EQ(sortedNames(test.given), test.expected) << test.given.join(u" | ").toStdString();
}

TEST(NaturalOrder, ComparesNamesThreeWay) {
    EXPECT_EQ(NaturalOrder::compare(u"Book 2"_qs, u"book 10"_qs), -1);
    EXPECT_EQ(NaturalOrder::compare(u"Book 10"_qs, u"book 2"_qs), 1);
    EXPECT_EQ(NaturalOrder::compare(u"ART"_qs, u"art"_qs), 0);
    EXPECT_TRUE(NaturalOrder::lessThan(u"a"_qs, u"B"_qs));
    EXPECT_EQ(NaturalOrder::sortedPositions({u"c"_qs, u"A"_qs, u"b"_qs}), (QList<qsizetype>{1, 2, 0}));
}
