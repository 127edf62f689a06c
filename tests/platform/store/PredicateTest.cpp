/*
 * Checks that predicates select the right records when the store turns them into queries, using
 * five books saved in one shared store. Most cases build a predicate, run it through idsMatching,
 * which fetches books and returns their sorted identifiers, and compare these with a written list
 * or with the result of an equivalent predicate. Other cases hand the fetch a ready SQL condition,
 * fetch series instead of books, or expect an error in place of rows. The cases of the fixture
 * only read, so they can run in any order over the same data. The last two tests need no store:
 * they check the text form of predicates, and text folding and ordering.
 */
#include "StoreTestModel.h"

#include "platform/core/Clock.h"
#include "platform/store/Predicate.h"
#include "platform/store/SqlQueryBuilder.h"
#include "platform/store/StoreError.h"
#include "platform/store/TextFolding.h"

#include <QDateTime>
#include <algorithm>
#include <gtest/gtest.h>

using namespace platform;
using namespace storetest;

namespace {

using P = Predicate;

// Five books with authors, tags and series, saved once for every case of the table below.
class PredicateTest : public ::testing::Test {
protected:
    // GoogleTest calls this before the first case of the suite, with no fixture object yet, which
    // is why the store is a static pointer. The expected lists in the cases below follow from the
    // values set here, so changing a book means going through those lists again.
    static void SetUpTestSuite() {
        store = new Store(openStore());
        // Here and in the cases below, work on the context happens inside a callback given to on,
        // and results leave it through captured variables.
        on(*store, [] {
            auto& context = *store->context;
            // Name and surname are taken as QVariant rather than QString so that an author can be
            // made with an absent surname, as A2 is.
            auto makeAuthor = [&](const QString& id, const QVariant& name, const QVariant& surname) {
                auto author = context.insertNewObject(*context.entityDescription(QStringLiteral("Author")));
                author->setValue(AuthorKeys::id, id);
                author->setValue(AuthorKeys::name, name);
                author->setValue(AuthorKeys::surname, surname);
                return author;
            };
            // The identifier serves as the tag's name too; the cases here look tags up by
            // identifier.
            auto makeTag = [&](const QString& id) {
                auto tag = context.insertNewObject(*context.entityDescription(QStringLiteral("Tag")));
                tag->setValue(TagKeys::id, id);
                tag->setValue(TagKeys::name, id);
                return tag;
            };
            // One series object is shared by B1 and B3, so a match on series.id has to return two
            // books, and a match from the series' side has to find it through either of them.
            auto series = context.insertNewObject(*context.entityDescription(QStringLiteral("Series")));
            series->setValue(SeriesKeys::id, QStringLiteral("S1"));
            series->setValue(SeriesKeys::name, QStringLiteral("Saga"));

            auto b1 = insertBook(context, QStringLiteral("B1"), QStringLiteral("Árvore da vida"));
            b1->setValue(BookKeys::pages, qint64(120));
            b1->setValue(BookKeys::createdAt,
                         QDateTime::fromString(QStringLiteral("2020-01-01T00:00:00Z"), Qt::ISODate));
            b1->setValue(BookKeys::quotes, QStringList{QStringLiteral("to be"), QStringLiteral("or not")});
            b1->addToMany(BookKeys::authors,
                          makeAuthor(QStringLiteral("A1"), QStringLiteral("Mira"), QStringLiteral("Vale")));
            b1->addToMany(BookKeys::tags, makeTag(QStringLiteral("T1")));
            b1->setToOne(BookKeys::series, series);

            // The title carries both kinds of quote and a piece of SQL, so a value that leaked
            // into the text of a query would break the query or change its meaning instead of
            // matching B2.
            auto b2 = insertBook(context, QStringLiteral("B2"),
                                 QStringLiteral("o'Brien \"quoted\"; DROP TABLE Book"));
            b2->setValue(BookKeys::state, QStringLiteral("WISHLIST"));
            b2->setValue(BookKeys::pages, qint64(300));
            b2->setValue(BookKeys::createdAt,
                         QDateTime::fromString(QStringLiteral("2022-06-01T00:00:00Z"), Qt::ISODate));
            // An empty list is stored, which differs from no list: "quotes != nil" has to find B2
            // along with B1, while "quotes != empty list" has to leave B2 out and keep the books
            // without quotes.
            b2->setValue(BookKeys::quotes, QStringList());
            b2->addToMany(BookKeys::authors,
                          makeAuthor(QStringLiteral("A2"), QStringLiteral("Mira"), QVariant()));
            b2->addToMany(BookKeys::tags, makeTag(QStringLiteral("T2")));

            auto b3 = insertBook(context, QStringLiteral("B3"), QStringLiteral("Tag 10"));
            // Replaces the title given at insertion, so "Tag 10" ends up as the title of no book.
            // That is why "title != Tag 10" is expected to match all five, this one included.
            b3->setValue(BookKeys::title, QVariant()); // no title at all
            b3->setValue(BookKeys::read, true);
            b3->setToOne(BookKeys::series, series);

            // The same word as in B1's title but in capitals, so the cases can tell exact,
            // case-insensitive and diacritic-insensitive matching apart.
            auto b4 = insertBook(context, QStringLiteral("B4"), QStringLiteral("ÁRVORE"));
            b4->setValue(BookKeys::rating, 4.5);
            auto b5 = insertBook(context, QStringLiteral("B5"), QStringLiteral(""));
            b5->setValue(BookKeys::state, QStringLiteral("NONE"));
            // One save covers all the records above. A failed ASSERT returns from this callback
            // alone, not from the suite's set-up.
            ASSERT_TRUE(context.save());
        });
    }
    static void TearDownTestSuite() {
        delete store;
        store = nullptr;
    }

    // Runs the predicate as a fetch of books and gives back their identifiers. A failed fetch
    // yields the single entry "<error>", so it can't pass for a query that matched nothing;
    // callers that care about the reason pass an Error to receive it.
    static QStringList idsMatching(const Predicate& predicate, Error* error = nullptr) {
        QStringList ids;
        on(*store, [&] {
            FetchRequest request(QStringLiteral("Book"));
            request.predicate = predicate;
            auto fetched = store->context->fetch(request);
            if (!fetched) {
                if (error)
                    *error = fetched.error();
                ids << QStringLiteral("<error>");
                return;
            }
            // Repeated rows are kept, not merged: a query that returned a book twice would give
            // its identifier twice and fail the comparison.
            for (const auto& object : *fetched)
                ids << object->value(BookKeys::id).toString();
        });
        // The request sets no sort order, so the rows may come in any order. Sorting makes the
        // lists comparable, and expected lists have to be sorted as well.
        ids.sort();
        return ids;
    }

    static Store* store;
};

Store* PredicateTest::store = nullptr;

// One row of a table of cases: the name appears in the failure message, and expected holds the
// identifiers of the matching books, in any order, since the loops sort a copy before comparing.
struct Case {
    const char* name;
    Predicate predicate;
    QStringList expected;
};

TEST_F(PredicateTest, MatchesWhatTheFormatSyntaxMeans) {
    const QStringList all = {"B1", "B2", "B3", "B4", "B5"};
    // Several rows pin down how absent values behave where plain SQL would differ. In SQL a
    // comparison with NULL is neither true nor false, so NOT(title = 'ÁRVORE') would drop B3,
    // which has no title; here it has to be kept, giving B1, B2, B3 and B5. The text options are
    // told apart by B1 and B4: "arvore" matches neither exactly, "árvore" with [c] matches both,
    // and "Arvore" with [d] matches B1 alone, because B4 is in capitals.
    const std::vector<Case> cases = {
        {"true", P::truePredicate(), all},
        {"empty AND", P::andPredicate({}), all},
        {"false", P::falsePredicate(), {}},
        {"id == B2", P::equal("id", QStringLiteral("B2")), {"B2"}},
        // One identifier tested against several keys
        {"identity OR",
         P::equal("id", QStringLiteral("B4")) || P::equal("title", QStringLiteral("B4")),
         {"B4"}},
        {"state == BOOKSHELF", P::equal("state", QStringLiteral("BOOKSHELF")), {"B1", "B3", "B4"}},
        // "!=" holds for an absent value; "==" never does
        {"title != Tag 10", P::notEqual("title", QStringLiteral("Tag 10")), all},
        {"title == nil", P::isNull("title"), {"B3"}},
        {"title != nil", P::isNotNull("title"), {"B1", "B2", "B4", "B5"}},
        {"empty text is not nil", P::equal("title", QStringLiteral("")), {"B5"}},
        {"NOT(title == x) keeps nil", !P::equal("title", QStringLiteral("ÁRVORE")), {"B1", "B2", "B3", "B5"}},
        {"NOT(pages > 200)", !P::greater("pages", 200), {"B1", "B3", "B4", "B5"}},
        // AND binds before OR; an absent value matches only an absent one
        {"AND before OR",
         (P::equal("state", QStringLiteral("WISHLIST")) && P::equal("pages", 300)) ||
             P::equal("id", QStringLiteral("B5")),
         {"B2", "B5"}},
        {"authors by pair with nil",
         P::equal("authors.name", QStringLiteral("Mira")) && P::isNull("authors.surname"),
         {"B2"}},
        {"comparisons", P::greaterOrEqual("pages", 120) && P::less("pages", 301), {"B1", "B2"}},
        {"double", P::greater("rating", 4.0), {"B4"}},
        {"bool", P::equal("read", true), {"B3"}},
        {"dates",
         P::greater("createdAt", QDateTime::fromString(QStringLiteral("2021-01-01T00:00:00Z"), Qt::ISODate)),
         {"B2"}},
        {"IN", P::in("id", QStringList{"B1", "B5", "nope"}), {"B1", "B5"}},
        {"IN empty matches nothing", P::in("id", QStringList{}), {}},
        // Texts with quotes, accents, escapes, control characters and surrogates (a pair, and a lone one)
        // match as they are stored.
        {"IN of texts written as they are",
         P::in("title", QStringList{QStringLiteral("o'Brien \"quoted\"; DROP TABLE Book"),
                                    QStringLiteral("\u00c1rvore da vida"), QStringLiteral("a\\b\t\u0001"),
                                    QStringLiteral("\U0001F4DA"), QString()}),
         {"B1", "B2", "B5"}},
        {"IN with a lone surrogate",
         P::in("title", QStringList{QString(QChar(0xD800)), QStringLiteral("\u00c1RVORE")}),
         {"B4"}},
        // The series' identifier in a one-element list
        {"series.id IN", P::in("series.id", QStringList{"S1"}), {"B1", "B3"}},
        {"series.id == S1", P::equal("series.id", QStringLiteral("S1")), {"B1", "B3"}},
        {"series.id != S1 includes no series",
         P::notEqual("series.id", QStringLiteral("S1")),
         {"B2", "B4", "B5"}},
        {"series == nil", P::isNull("series"), {"B2", "B4", "B5"}},
        // A to-many key path matches when one of the related records matches
        {"ANY tags.id", P::equal("tags.id", QStringLiteral("T2")), {"B2"}},
        {"ANY authors.id", P::equal("authors.id", QStringLiteral("A1")), {"B1"}},
        {"CONTAINS", P::contains("title", QStringLiteral("vida")), {"B1"}},
        {"CONTAINS is exact by default", P::contains("title", QStringLiteral("arvore")), {}},
        {"CONTAINS[c]", P::contains("title", QStringLiteral("árvore"), P::caseInsensitive), {"B1", "B4"}},
        {"CONTAINS[cd]",
         P::contains("title", QStringLiteral("arvore"), P::caseInsensitive | P::diacriticInsensitive),
         {"B1", "B4"}},
        {"CONTAINS[d] keeps case",
         P::contains("title", QStringLiteral("Arvore"), P::diacriticInsensitive),
         {"B1"}},
        {"BEGINSWITH", P::beginsWith("title", QStringLiteral("o'Brien")), {"B2"}},
        {"ENDSWITH[c]", P::endsWith("title", QStringLiteral("vida"), P::caseInsensitive), {"B1"}},
        {"==[cd]",
         P::equal("title", QStringLiteral("arvore"), P::caseInsensitive | P::diacriticInsensitive),
         {"B4"}},
        {"quotes with SQL in values",
         P::equal("title", QStringLiteral("o'Brien \"quoted\"; DROP TABLE Book")),
         {"B2"}},
        {"list contains element", P::contains("quotes", QStringLiteral("or not")), {"B1"}},
        {"list != empty list", P::notEqual("quotes", QStringList()), {"B1", "B3", "B4", "B5"}},
        {"list != nil", P::isNotNull("quotes"), {"B1", "B2"}},
        {"nested",
         P::orPredicate({P::andPredicate({P::equal("id", QStringLiteral("B1"))}),
                         P::notPredicate(P::isNotNull("title"))}),
         {"B1", "B3"}},
    };
    for (const Case& c : cases) {
        QStringList expected = c.expected;
        expected.sort();
        // EXPECT rather than ASSERT lets the remaining rows run after a mismatch, and the message
        // adds the predicate's text form to the name of the row.
        EXPECT_EQ(idsMatching(c.predicate), expected) << c.name << ": " << c.predicate.format().toStdString();
    }
}

TEST_F(PredicateTest, AUnionMatchesAndReadsAsTheOr) {
    // Alternatives of every kind: the union searches each apart, so it must agree with the OR on absent
    // values, lists, related records, constants, and inside NOT and AND.
    const std::vector<std::vector<Predicate>> alternatives = {
        {P::equal("id", QStringLiteral("B4")), P::equal("title", QStringLiteral("B4"))},
        {P::equal("id", QStringLiteral("B1")), P::equal("title", QStringLiteral("ÁRVORE")),
         P::isNull("title")},
        {P::in("id", QStringList{"B2", "nope"}), P::in("series.id", QStringList{"S1"}),
         P::in("title", QStringList{})},
        {P::equal("tags.id", QStringLiteral("T2")), P::equal("authors.id", QStringLiteral("A1"))},
        {P::falsePredicate(), P::equal("state", QStringLiteral("NONE"))},
        {P::equal("state", QStringLiteral("WISHLIST")) && P::equal("pages", 300), P::truePredicate()},
        {P::notEqual("title", QStringLiteral("Tag 10"))},
        {P::equal("id", QStringLiteral("nope")), P::equal("title", QStringLiteral("nope"))},
    };
    for (const auto& children : alternatives) {
        // Both predicates come from the same children, so the plain OR acts as the reference and
        // no expected identifiers need to be written out for these sets.
        const Predicate plain = P::orPredicate(children);
        const Predicate apart = P::unionPredicate(children);
        // searchesApart is what distinguishes the two forms: the compound kind and the text are
        // expected to be equal, so neither can be used to tell a union from an OR.
        EXPECT_TRUE(apart.searchesApart());
        EXPECT_FALSE(plain.searchesApart());
        EXPECT_EQ(apart.compound(), Predicate::Compound::disjunction);
        EXPECT_EQ(apart.format(), plain.format());
        const std::string name = plain.format().toStdString();
        EXPECT_EQ(idsMatching(apart), idsMatching(plain)) << name;
        // Negation is where absent values could make the forms differ. For the first set, which
        // matches B4, both have to give B1, B2, B3 and B5, although B3 has no title to compare.
        EXPECT_EQ(idsMatching(!apart), idsMatching(!plain)) << name;
        // The union becomes one operand of an AND. The third set matches B2 by identifier and B1
        // and B3 through the series; with the bookshelf condition, B1 and B3 have to remain.
        const Predicate bookshelf = P::equal("state", QStringLiteral("BOOKSHELF"));
        EXPECT_EQ(idsMatching(bookshelf && apart), idsMatching(bookshelf && plain)) << name;
        // A union nested in another union, with an alternative that may overlap. The set that
        // matches state NONE already finds B5, so adding "id == B5" has to give B5 once, not
        // twice.
        EXPECT_EQ(idsMatching(P::unionPredicate({apart, P::equal("id", QStringLiteral("B5"))})),
                  idsMatching(plain || P::equal("id", QStringLiteral("B5"))))
            << name;
    }
    // With no alternatives nothing can match, the opposite of an empty AND, which matches every
    // book.
    EXPECT_EQ(idsMatching(P::unionPredicate({})), QStringList());
    Error error;
    // A valid first alternative doesn't rescue the union: the unknown key makes the whole fetch
    // fail, rather than returning B1 from the part that could be searched.
    EXPECT_EQ(idsMatching(P::unionPredicate(
                              {P::equal("id", QStringLiteral("B1")), P::equal("nope", QStringLiteral("x"))}),
                          &error),
              QStringList{"<error>"});
    EXPECT_TRUE(error.is(StoreError::invalidKeyPath));
}

TEST_F(PredicateTest, TextsAmongColumnsMatchWhatTheUnionOfInsMatches) {
    // The bulk writes' form of a union of IN lists: the same rows, absent and empty texts, quotes and
    // repeated texts included.
    const struct {
        // A book matches when any of these attributes equals any of the texts. In the second row
        // B4 qualifies twice, by its identifier and by its title "ÁRVORE", and still has to come
        // back once; "Tag 10" finds nothing, since B3 lost that title.
        QStringList attributes;
        QStringList texts;
    } cases[] = {
        {{"id"}, {"B2", "nope", "B2"}},
        {{"id", "title"}, {"B4", "ÁRVORE", "Tag 10", "árvore"}},
        {{"title", "state"}, {"", "WISHLIST", "o'Brien \"quoted\"; DROP TABLE Book"}},
        {{"id", "title"}, {}},
    };
    for (const auto& c : cases) {
        // Builds the reference result: one IN per attribute, all with the same texts, joined by a
        // union further down.
        std::vector<Predicate> ins;
        for (const QString& attribute : c.attributes)
            ins.push_back(P::in(attribute, c.texts));
        const std::string name =
            c.attributes.join(u',').toStdString() + ": " + c.texts.join(u',').toStdString();
        QStringList ids;
        on(*store, [&] {
            // No predicate is set on this request; the rows are chosen by the SQL condition alone,
            // so the comparison really exercises amongTexts.
            FetchRequest request(QStringLiteral("Book"));
            auto condition = SqlQueryBuilder::amongTexts(
                *store->context->entityDescription(QStringLiteral("Book")), c.attributes, c.texts);
            // A failure here leaves just the callback. The comparison after it still runs, with an
            // empty list of identifiers.
            ASSERT_TRUE(condition) << name;
            request.sqlConditions.push_back(*condition);
            auto fetched = store->context->fetch(request);
            ASSERT_TRUE(fetched) << name;
            for (const auto& object : *fetched)
                ids << object->value(BookKeys::id).toString();
        });
        ids.sort();
        EXPECT_EQ(ids, idsMatching(P::unionPredicate(ins))) << name;
    }
    // Names that are not text attributes of the entity are refused, not left out.
    on(*store, [&] {
        const EntityDescription& books = *store->context->entityDescription(QStringLiteral("Book"));
        // The first list mixes a valid attribute with an unknown one, and the second names an
        // attribute that exists but holds a number. Dropping the bad name silently would turn the
        // first into a narrower search on id, so an error is required instead.
        for (const QStringList& attributes : {QStringList{"id", "nope"}, QStringList{"pages"}}) {
            auto condition = SqlQueryBuilder::amongTexts(books, attributes, {"B1"});
            // Has to be an ASSERT, because the next line reads the error, which is there only when
            // the call failed.
            ASSERT_FALSE(condition) << attributes.join(u',').toStdString();
            EXPECT_TRUE(condition.error().is(StoreError::invalidKeyPath));
        }
    });
}

TEST_F(PredicateTest, AQueryOfAKnownShapeMatchesItsOwnValues) {
    // The text of a query is kept by its shape and bound again: each step asks in the shape of the step
    // before it, with values that read differently (absent, empty list, another type, other options).
    const QDateTime created2020 = QDateTime::fromString(QStringLiteral("2020-01-01T00:00:00Z"), Qt::ISODate);
    // Values left over from an earlier step would show up as wrong rows: the IN steps go from two
    // texts to none to one, so a stale binding could bring back B1 and B5. The step with an
    // invalid date takes its expectation from an isNull query, which runs while this table is
    // built, before the first step. "RVORE" finds B4 alone, and "rvore" with [c] finds B1 as well.
    const std::vector<Case> steps = {
        {"id == B1", P::equal("id", QStringLiteral("B1")), {"B1"}},
        {"id == B2", P::equal("id", QStringLiteral("B2")), {"B2"}},
        {"id == nil", P::equal("id", QVariant()), {}},
        {"pages == 300", P::equal("pages", 300), {"B2"}},
        {"IN two", P::in("id", QStringList{"B1", "B5"}), {"B1", "B5"}},
        {"IN none", P::in("id", QStringList{}), {}},
        {"IN one", P::in("id", QStringList{"B2"}), {"B2"}},
        {"series.id == S1", P::equal("series.id", QStringLiteral("S1")), {"B1", "B3"}},
        {"series.id == nope", P::equal("series.id", QStringLiteral("nope")), {}},
        {"series.id == S1 again", P::equal("series.id", QStringLiteral("S1")), {"B1", "B3"}},
        {"createdAt == 2020", P::equal("createdAt", created2020), {"B1"}},
        {"createdAt == invalid date", P::equal("createdAt", QDateTime()),
         idsMatching(P::isNull("createdAt"))},
        {"createdAt == 2020 again", P::equal("createdAt", created2020), {"B1"}},
        {"CONTAINS vida", P::contains("title", QStringLiteral("vida")), {"B1"}},
        {"CONTAINS RVORE", P::contains("title", QStringLiteral("RVORE")), {"B4"}},
        {"CONTAINS[c] rvore",
         P::contains("title", QStringLiteral("rvore"), P::caseInsensitive),
         {"B1", "B4"}},
        {"AND of two", P::equal("state", QStringLiteral("WISHLIST")) && P::equal("pages", 300), {"B2"}},
        {"AND of two, other values",
         P::equal("state", QStringLiteral("BOOKSHELF")) && P::equal("pages", 120),
         {"B1"}},
        {"union",
         P::unionPredicate({P::equal("id", QStringLiteral("B4")), P::equal("title", QStringLiteral("B4"))}),
         {"B4"}},
        {"union, other values",
         P::unionPredicate(
             {P::equal("id", QStringLiteral("B5")), P::equal("title", QStringLiteral("Tag 10"))}),
         {"B5"}},
    };
    // In the second round every step repeats a query already run in the first, including those
    // whose shape was new then, and the first step now follows the last one.
    for (int round = 0; round < 2; ++round)
        for (const Case& c : steps) {
            QStringList expected = c.expected;
            expected.sort();
            EXPECT_EQ(idsMatching(c.predicate), expected) << c.name << " (round " << round << ")";
        }
    // A value that does not fit the attribute is refused though a query of its shape ran before.
    Error error;
    // "pages == 300" ran in the steps above with the same key and operator, so this shows that the
    // value is checked against the attribute's type on each use, not just when a shape is first
    // seen.
    EXPECT_EQ(idsMatching(P::equal("pages", QStringLiteral("many")), &error), QStringList{"<error>"});
    EXPECT_TRUE(error.is(StoreError::invalidValue));
}

TEST_F(PredicateTest, SeriesMatchesThroughItsBooks) {
    QStringList names;
    on(*store, [&] {
        FetchRequest request(QStringLiteral("Series"));
        // Goes from the series to its books, while the set-up linked them only from the book's
        // side, so the match depends on the inverse relationship being kept. S1 has two books, yet
        // its name is expected once.
        request.predicate = P::equal("books.id", QStringLiteral("B3"));
        auto fetched = store->context->fetch(request);
        ASSERT_TRUE(fetched);
        for (const auto& object : *fetched)
            names << object->value(SeriesKeys::name).toString();
    });
    EXPECT_EQ(names, QStringList{"Saga"});
}

TEST_F(PredicateTest, KeysOutsideTheModelAreRejectedNotRun) {
    // The keys fail for different reasons: SQL in place of a name, an unknown attribute, a
    // relationship compared as if it were a text, and an unknown attribute behind a valid
    // relationship. All have to end in the same error.
    for (const QString& key :
         {QStringLiteral("title; DROP TABLE Book"), QStringLiteral("nope"), QStringLiteral("authors"),
          QStringLiteral("series.nope"), QStringLiteral("")}) {
        // Declared inside the loop so that the error of one key can't stand in for a missing error
        // of the next.
        Error error;
        EXPECT_EQ(idsMatching(P::equal(key, QStringLiteral("x")), &error), QStringList{"<error>"})
            << key.toStdString();
        EXPECT_TRUE(error.is(StoreError::invalidKeyPath)) << key.toStdString();
    }
    Error error;
    // The key is valid this time and the value is not, a date and time for a numeric attribute, so
    // the error has to be invalidValue and not invalidKeyPath.
    EXPECT_EQ(idsMatching(P::equal("pages", platform::Clock::now()), &error), QStringList{"<error>"});
    EXPECT_TRUE(error.is(StoreError::invalidValue));
    // The table is still there.
    EXPECT_EQ(idsMatching(P::truePredicate()).size(), 5);
}

TEST(PredicateFormat, ReadsLikeThePredicateSyntax) {
    // Formatting doesn't consult a model or a store, so the keys here need not belong to any
    // entity. Operands of the outermost OR are joined without parentheses around the whole.
    const Predicate identity =
        P::orPredicate({P::equal("id", QStringLiteral("X")), P::equal("isbn10", QStringLiteral("X"))});
    EXPECT_EQ(identity.format(), QStringLiteral("id == \"X\" OR isbn10 == \"X\""));
    // The AND nested in the OR is put in parentheses, even though AND would bind first without
    // them, and an equality with a null QVariant is written as "== nil".
    const Predicate pair = (P::equal("surname", QVariant()) && P::equal("name", QStringLiteral("Mira"))) ||
                           P::equal("id", QStringLiteral("1"));
    EXPECT_EQ(pair.format(), QStringLiteral("(surname == nil AND name == \"Mira\") OR id == \"1\""));
    EXPECT_EQ(
        P::contains("title", QStringLiteral("a"), P::caseInsensitive | P::diacriticInsensitive).format(),
        QStringLiteral("title CONTAINS[cd] \"a\""));
    // Lists are written in braces with each text quoted, also when there is just one element.
    EXPECT_EQ(P::in("series.id", QStringList{"S"}).format(), QStringLiteral("series.id IN {\"S\"}"));
}

TEST(TextFolding, FoldsCaseAndMarksAndOrdersDigitRunsByValue) {
    EXPECT_EQ(TextFolding::fold(QStringLiteral("Árvore Çà"),
                                TextFolding::caseInsensitive | TextFolding::diacriticInsensitive),
              QStringLiteral("arvore ca"));
    // The options work independently: with case folding alone, "Á" becomes "á" and keeps its
    // accent.
    EXPECT_EQ(TextFolding::fold(QStringLiteral("ÁB"), TextFolding::caseInsensitive), QStringLiteral("áb"));
    // Digit runs compare as numbers: 2 comes before 10, although the character "1" sorts before
    // "2". The different case of "tag" and "Tag" doesn't decide the order.
    EXPECT_LT(TextFolding::compareStandard(u"tag 2", u"Tag 10"), 0);
    EXPECT_GT(TextFolding::compareStandard(u"b", u"A"), 0);
    // Leading zeros and case don't count, so two different texts can compare as 0. A result of 0
    // means equal rank in the ordering, not identical text.
    EXPECT_EQ(TextFolding::compareStandard(u"Tag 007", u"tag 7"), 0);
}

} // namespace
