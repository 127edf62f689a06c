// The one folding of texts: diacritics, the search form, and the folding of the store's predicates.

#include "platform/store/TextFolding.h"

#include "platform/store/SqliteConnection.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

using platform::TextFolding;

namespace {
QString u8(const char* text) {
    return QString::fromUtf8(text);
}
} // namespace

TEST(TextFolding, SearchNormalized) {
    struct Case {
        const char* input;
        const char* expected;
    };
    const Case cases[] = {
        {"Cr\u00E8me Br\u00FBl\u00E9e, 2nd ed.", "Creme Brulee 2nd ed."},
        {"Cre\u0300me", "Creme"}, // decomposed accents fold as well
        {"a+b=c (x)! _y_ -z", "a+b=c (x)! _y_ -z"},
        {"line\nbreak;:,?\"'", "linebreak"},
        {"\u039F\u03B4\u03CD\u03C3\u03C3\u03B5\u03B9\u03B1",
         "\u039F\u03B4\u03C5\u03C3\u03C3\u03B5\u03B9\u03B1"},     // Greek kept, tonos folded
        {"\u6751\u4E0A\u6625\u6A39", "\u6751\u4E0A\u6625\u6A39"}, // CJK kept
        {"\u0928\u093F\u0930\u094D\u092E\u0932",
         "\u0928\u093F\u0930\u094D\u092E\u0932"}, // Devanagari vowel signs kept
        {"\u2014\u2026\U0001F4DA", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TextFolding::searchNormalized(u8(c.input)), u8(c.expected)) << c.input;
}

TEST(TextFolding, SearchNormalizedLatin1ShortcutAgreesWithUnicodeRules) {
    // Latin-1 text takes a table instead of the Unicode rules. Adding "\u0100" (A with macron) makes the
    // same text take the Unicode rules, where it becomes a trailing "A".
    for (char16_t c = 0x20; c < 0x100; ++c) {
        const QString one(QChar{c});
        EXPECT_EQ(TextFolding::searchNormalized(one) + u"A"_qs,
                  TextFolding::searchNormalized(one + QChar(0x0100)))
            << int(c);
    }
    const QString mixed = u8("Cr\u00E8me Br\u00FBl\u00E9e \u00C6sop \u00BD \u00AA \u00D7 \u00DFtra\u00DFe!");
    EXPECT_EQ(TextFolding::searchNormalized(mixed) + u"A"_qs,
              TextFolding::searchNormalized(mixed + QChar(0x0100)));
}

TEST(TextFolding, DiacriticsFoldAlikeForPredicatesAndSearches) {
    // The predicates' diacritic-insensitive folding removes the same marks as the search form.
    const char* texts[] = {"Cr\u00E8me Br\u00FBl\u00E9e", "Cre\u0300me",
                           "\u039F\u03B4\u03CD\u03C3\u03C3\u03B5\u03B9\u03B1",
                           "\u0928\u093F\u0930\u094D\u092E\u0932", "\u00C5ngstr\u00F6m \u0141\u00F3d\u017A"};
    for (const char* text : texts) {
        const QString folded = TextFolding::fold(u8(text), TextFolding::diacriticInsensitive);
        EXPECT_EQ(folded, TextFolding::foldDiacritics(u8(text))) << text;
        EXPECT_EQ(TextFolding::searchNormalized(folded), TextFolding::searchNormalized(u8(text))) << text;
    }
    EXPECT_EQ(TextFolding::foldDiacritics(u8("Cr\u00E8me")), u8("Creme"));
    // A vowel sign belongs to the script's spelling and stays.
    EXPECT_EQ(TextFolding::foldDiacritics(u8("\u0928\u093F")), u8("\u0928\u093F"));
}

// Ordering ignoring letter case (SQL's COLLATE SV_NOCASE, which sorts whole libraries by title) answers every
// pair as comparing the case-folded texts does, whether the texts are ASCII, begin alike and then differ
// beyond ASCII, or fold to ASCII from other letters (the Kelvin sign).
TEST(TextFolding, OrderIgnoringCaseAgreesWithComparingFoldedTexts) {
    const QStringList texts = {
        u""_qs,       u"a"_qs,           u"A"_qs,     u"apple"_qs,        u"Apple"_qs,     u"APPLES"_qs,
        u"applé"_qs,  u"Äpfel"_qs,       u"äpfel"_qs, u"straße"_qs,       u"STRASSE"_qs,   u"strasse"_qs,
        u"Kelvin"_qs, u"\u212Aelvin"_qs, u"kelvi"_qs, u"zebra"_qs,        u"Zebra "_qs,    u"[bracket"_qs,
        u"_under"_qs, u"é"_qs,           u"E"_qs,     u"\u65E5\u672C"_qs, u"abc\u0301"_qs, u"abc"_qs,
        u"ABCD"_qs};
    auto connection = platform::SqliteConnection::open(testsupport::makeTempDir() + u"/order.sqlite"_qs);
    ASSERT_TRUE(connection);
    auto statement =
        (*connection)->prepare("SELECT (?1 = ?2 COLLATE SV_NOCASE) + 2 * (?1 < ?2 COLLATE SV_NOCASE)");
    ASSERT_TRUE(statement);
    for (const QString& left : texts)
        for (const QString& right : texts) {
            statement->reset();
            statement->bind(1, left);
            statement->bind(2, right);
            ASSERT_TRUE(statement->step().value_or(false));
            const int folded = left.toCaseFolded().compare(right.toCaseFolded());
            const qint64 expected = folded == 0 ? 1 : folded < 0 ? 2 : 0;
            EXPECT_EQ(statement->int64(0), expected) << left.toStdString() << " | " << right.toStdString();
        }
}
