/*
 * Checks the small value types that describe books: how they clean and split names, how they build
 * display texts, and what counts as equal. The types differ on purpose-like details that are easy
 * to break, such as which of them trim their texts and whether a book count takes part in
 * equality. Where two values are equal, the tests also expect equal hashes, because the types are
 * used as keys in hashed containers. An absent text and an empty one are kept apart throughout.
 */
#include "kit/model/Author.h"
#include "kit/model/Category.h"
#include "kit/model/Colors.h"
#include "kit/model/Contact.h"
#include "kit/model/Language.h"
#include "kit/model/Progress.h"
#include "kit/model/Series.h"
#include "kit/model/Tag.h"

#include <QLocale>
#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

using namespace shelvara;

namespace {

// Wraps the text in an optional so that it can stand beside none in the tables. An empty literal
// gives a present, empty text, not an absent one.
std::optional<QString> text(const char* value) {
    return QString::fromUtf8(value);
}
constexpr std::nullopt_t none = std::nullopt;

// Accepts only upper-case digits without braces, so the plain output of QUuid::toString(), which
// is lower case and braced, would not match. The pattern is static so that it is compiled once.
bool isUuid(const QString& id) {
    static const QRegularExpression shape(
        QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"));
    return shape.match(id).hasMatch();
}

} // namespace

// Whatever follows the last space is the surname: "Alpha Beta Gamma" gives "Alpha Beta" and
// "Gamma". Without a space the whole text becomes the surname and the name is absent. A space at
// either end still splits, so "Alpha " gives the name "Alpha" and a surname that is present but
// empty.
TEST(Author, CompleteNameSplitsAtTheLastSpace) {
    struct Case {
        const char* complete;
        std::optional<QString> name;
        std::optional<QString> surname;
    };
    const Case cases[] = {
        {"Alpha Beta", text("Alpha"), text("Beta")},
        {"Alpha Beta Gamma", text("Alpha Beta"), text("Gamma")},
        {"Alpha", none, text("Alpha")},
        {"Alpha ", text("Alpha"), text("")},
        {" Alpha", text(""), text("Alpha")},
        {"", none, text("")},
        {"Dazudu K. Le Rizu", text("Dazudu K. Le"), text("Rizu")},
        {"Zad\t", none, text("Zad\t")},                  // no space: kept untrimmed, tab included
        {"Ana\t Maria", text("Ana"), text("Maria")},     // parts are trimmed of tabs too
        {"Ana\u00A0 Maria", text("Ana"), text("Maria")}, // and of other space separators
        {"Ana\nB", none, text("Ana\nB")},                // a line break is no space
    };
    for (const Case& c : cases) {
        const Author author = Author::fromCompleteName(QString::fromUtf8(c.complete));
        EXPECT_EQ(author.name(), c.name) << c.complete;
        EXPECT_EQ(author.surname(), c.surname) << c.complete;
        EXPECT_TRUE(isUuid(author.id())) << author.id().toStdString();
    }
    // The id is generated afresh on each call and not derived from the name, so the same name
    // twice gives two different ids.
    EXPECT_NE(Author::fromCompleteName(QStringLiteral("A B")).id(),
              Author::fromCompleteName(QStringLiteral("A B")).id());
}

TEST(Author, ConstructorTrimsSpacesAndTabsButNotLineBreaks) {
    const Author author(QStringLiteral("1"), QStringLiteral(" Alpha "), none);
    EXPECT_EQ(author.name(), text("Alpha"));
    EXPECT_EQ(author.surname(), none);
    EXPECT_EQ(author.completeNameSurname(), QStringLiteral("Alpha"));
    EXPECT_EQ(author.completeSurnameName(), QStringLiteral("Alpha"));

    // Em and ideographic spaces are trimmed like tabs, while the line break after the surname
    // stays. Trimming with QString::trimmed() would remove it and break this case.
    const Author spaced(QStringLiteral("2"), QString::fromUtf8("\t\u2003Anna\u3000"),
                        QStringLiteral("Rossi\n"));
    EXPECT_EQ(spaced.name(), text("Anna"));
    EXPECT_EQ(spaced.surname(), text("Rossi\n"));
}

// The separator depends on whether a part is present, not on whether it has text. An absent name
// gives "Beta", but an empty one gives " Rossi", with the space still in front. The static
// composeName takes the name first yet returns the surname first.
TEST(Author, DisplayNames) {
    struct Case {
        std::optional<QString> name;
        std::optional<QString> surname;
        const char* nameSurname;
        const char* surnameName;
    };
    const Case cases[] = {
        {text("Alpha"), text("Beta"), "Alpha Beta", "Beta Alpha"},
        {none, text("Beta"), "Beta", "Beta"},
        {text("Alpha"), none, "Alpha", "Alpha"},
        {none, none, "", ""},
        {text(""), text("Rossi"), " Rossi", "Rossi "}, // present empty parts keep their separator
    };
    for (const Case& c : cases) {
        Author author(QStringLiteral("id"));
        author.setName(c.name);
        author.setSurname(c.surname);
        EXPECT_EQ(author.completeNameSurname(), QString::fromUtf8(c.nameSurname));
        EXPECT_EQ(author.completeSurnameName(), QString::fromUtf8(c.surnameName));
        EXPECT_EQ(Author::composeName(c.name, c.surname), QString::fromUtf8(c.surnameName));
    }
}

// Both types get the same padded text, and only the category trims it. Sharing one clean-up step
// between them would change stored series names.
TEST(Category, TrimsTheNameWhileSeriesKeepsIt) {
    const QString name = QStringLiteral("  Fantasy\t");
    EXPECT_EQ(Category(QStringLiteral("c"), name).name(), QStringLiteral("Fantasy"));
    EXPECT_EQ(Series(QStringLiteral("s"), name).name(), name);
}

// Leaving the colour out and passing nullopt are different calls. The three-argument form fills in
// dark green, while the four-argument form keeps the tag without a colour.
TEST(Tag, ColourDefaultsToDarkGreenUnlessExplicitlyAbsent) {
    const Tag defaulted(QStringLiteral("t"), QStringLiteral("Fun"), 3);
    const Tag absent(QStringLiteral("t"), QStringLiteral("Fun"), std::nullopt, 3);
    ASSERT_TRUE(defaulted.color().has_value());
    EXPECT_EQ(*defaulted.color(), Colors::darkGreen());
    EXPECT_FALSE(absent.color().has_value());
    EXPECT_NE(defaulted, absent);
}

// Counts of 1 and 7 make no difference, so the set at the end holds one tag. A set therefore
// cannot be used to notice that only a count has changed.
TEST(Tag, EqualityAndHashIgnoreTheBookCount) {
    const Tag a(QStringLiteral("t"), QStringLiteral("Fun"), QColor(Qt::red), 1);
    const Tag b(QStringLiteral("t"), QStringLiteral("Fun"), QColor(Qt::red), 7);
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    EXPECT_EQ(std::hash<Tag>()(a), std::hash<Tag>()(b));
    // Each of these three changes a single field: the colour, the case of the name, the id.
    EXPECT_NE(a, Tag(QStringLiteral("t"), QStringLiteral("Fun"), QColor(Qt::blue), 1));
    EXPECT_NE(a, Tag(QStringLiteral("t"), QStringLiteral("fun"), QColor(Qt::red), 1));
    EXPECT_NE(a, Tag(QStringLiteral("u"), QStringLiteral("Fun"), QColor(Qt::red), 1));
    QSet<Tag> set{a, b};
    EXPECT_EQ(set.size(), 1);
}

// Unlike a tag, a contact with another book count is a different contact, so a changed count does
// show in a comparison.
TEST(Contact, EqualityCoversTheBookCount) {
    const Contact a(QStringLiteral("c"), QStringLiteral("Anna"), QStringLiteral("Rossi"), 1);
    Contact b = a;
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    b.setAssociatedBooksCount(2);
    EXPECT_NE(a, b);
    const Contact noNames(QStringLiteral("c"), 0);
    EXPECT_EQ(noNames.name(), none);
    EXPECT_EQ(noNames.surname(), none);
    EXPECT_EQ(noNames.completeName(), QString());
    EXPECT_EQ(a.completeName(), QStringLiteral("Anna Rossi"));
    // With the first name absent there must be no leading space before the surname.
    EXPECT_EQ(Contact(QStringLiteral("c"), none, QStringLiteral("Rossi"), 0).completeName(),
              QStringLiteral("Rossi"));
    // Contact texts are kept as given.
    EXPECT_EQ(Contact(QStringLiteral("c"), QStringLiteral(" A "), none, 0).name(), text(" A "));
}

TEST(RecordTypes, CanonicallyEquivalentTextsAreEqualAndHashAlike) {
    const QString composed = QString::fromUtf8("Andr\u00E9");
    const QString decomposed = QString::fromUtf8("Andre\u0301");
    // QString compares code units, so the two spellings really differ as raw strings. Without
    // that, the equalities below would prove nothing; with it, both comparison and hash must treat
    // the spellings as one.
    ASSERT_NE(composed, decomposed);
    const Author a(QStringLiteral("1"), composed, none);
    const Author b(QStringLiteral("1"), decomposed, none);
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    EXPECT_EQ(Category(QStringLiteral("1"), composed), Category(QStringLiteral("1"), decomposed));
    EXPECT_EQ(qHash(Series(QStringLiteral("1"), composed)), qHash(Series(QStringLiteral("1"), decomposed)));
}

// A null QString inside the optional is still a present value. Code that tests the string with
// isEmpty() instead of the optional would merge the two cases.
TEST(RecordTypes, AbsentNeverEqualsEmpty) {
    EXPECT_NE(Author(QStringLiteral("1"), none, none), Author(QStringLiteral("1"), QString(), none));
    EXPECT_NE(qHash(Author(QStringLiteral("1"), none, none)),
              qHash(Author(QStringLiteral("1"), QString(), none)));
    EXPECT_NE(Contact(QStringLiteral("1"), none, none, 0), Contact(QStringLiteral("1"), QString(), none, 0));
}

TEST(Progress, EqualityCoversEveryField) {
    const QDateTime date = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000);
    const Progress base(QStringLiteral("p"), QStringLiteral("b"), date, 10, 20);
    EXPECT_EQ(base, Progress(QStringLiteral("p"), QStringLiteral("b"), date, 10, 20));
    EXPECT_EQ(qHash(base), qHash(Progress(QStringLiteral("p"), QStringLiteral("b"), date, 10, 20)));
    // The same instant in another time zone is the same date.
    EXPECT_EQ(base, Progress(QStringLiteral("p"), QStringLiteral("b"), date.toUTC(), 10, 20));
    // Each of these changes one field of the base. The 10.5 against 10 fails if the value is cut
    // to a whole number before comparing.
    EXPECT_NE(base, Progress(QStringLiteral("p"), QStringLiteral("x"), date, 10, 20));
    EXPECT_NE(base, Progress(QStringLiteral("p"), QStringLiteral("b"), date.addSecs(1), 10, 20));
    EXPECT_NE(base, Progress(QStringLiteral("p"), QStringLiteral("b"), date, 10.5, 20));
    EXPECT_NE(base, Progress(QStringLiteral("p"), QStringLiteral("b"), date, 10, 21));
}

// The default locale belongs to the whole process, so it is saved first and put back at the end;
// otherwise later tests would run in Italian. The checks are EXPECT and not ASSERT, since an
// ASSERT that fails would return before the locale is restored.
TEST(Language, NamesTheCodeInTheCurrentLocaleCapitalised) {
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(Language(QStringLiteral("en")).localizedString(), QStringLiteral("English"));
    EXPECT_EQ(Language(QStringLiteral("it")).localizedString(), QStringLiteral("Italian"));
    // The region is dropped from the name, every word gets a capital, and an unknown or empty code
    // gives an empty text rather than the code itself.
    EXPECT_EQ(Language(QStringLiteral("en-GB")).localizedString(), QStringLiteral("English"));
    EXPECT_EQ(Language(QStringLiteral("ang")).localizedString(), QStringLiteral("Old English"));
    EXPECT_EQ(Language(QStringLiteral("qq")).localizedString(), QString());
    EXPECT_EQ(Language(QString()).localizedString(), QString());
    QLocale::setDefault(QLocale(QLocale::Italian, QLocale::Italy));
    // Italian writes language names in lower case; every word is capitalised all the same.
    EXPECT_EQ(Language(QStringLiteral("en")).localizedString(), QStringLiteral("Inglese"));
    QLocale::setDefault(saved);
}
