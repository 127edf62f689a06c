/*
 * Checks the order in which a store returns books for a list of sort rules, and the author key
 * behind the author rule. One store is filled before the first test and shared by both tests,
 * which read it without changing it. The records come in small groups, and a case names the
 * identifiers it needs, so the groups do not disturb one another. Insertion order matters: where
 * the rules leave books tied, the expected lists keep the order in which they were written.
 */
#include "kit/persistence/BookSortKey.h"
#include "kit/services/FilterService.h"

#include "Printers.h"
#include "ServicesStore.h"

#include <gtest/gtest.h>

#include <QTimeZone>
#include <limits>

using namespace shelvara;
using namespace servicestest;

namespace {

constexpr int asc = Sort::orderedAscending;
constexpr int desc = Sort::orderedDescending;

// Fixed to UTC, so the stored dates do not depend on the time zone of the machine running the
// tests.
QDateTime year(int value) {
    return QDateTime(QDate(value, 1, 1), QTime(0, 0), QTimeZone::utc());
}

class BookSortTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        // Kept behind a pointer so that the store opens when the suite starts and closes in
        // TearDownTestSuite, not during static initialisation and program exit.
        store = new ServicesStore(ServicesStore::open());
        store->write([](RecordWriter& w) {
            // Titles: numeric order, case, untitled books.
            w.book(u"N1"_qs, u"Book 10"_qs);
            // N2 and N5 have titles that differ only in case. N2 is written first but has the
            // later author, so getting N5 first shows that the author rule decided, not the
            // insertion order.
            w.book(u"N2"_qs, u"Book 2"_qs)->addAuthorsObject(w.writer(u"W-Z"_qs, u"Zoe"_qs, u"Zeta"_qs));
            w.book(u"N3"_qs, std::nullopt);
            w.book(u"N4"_qs, std::nullopt);
            w.book(u"N5"_qs, u"book 2"_qs)->addAuthorsObject(w.writer(u"W-A"_qs, u"Ada"_qs, u"Alpha"_qs));
            w.book(u"N6"_qs, u"Alpha"_qs);

            // Author keys.
            auto a1 = w.book(u"A1"_qs, u"x"_qs);
            // The lower of the two surnames is added second: the key must be Bianchi Luca, not
            // that of the first author added.
            a1->addAuthorsObject(w.writer(u"W1"_qs, u"Mario"_qs, u"Rossi"_qs));
            a1->addAuthorsObject(w.writer(u"W2"_qs, u"Luca"_qs, u"Bianchi"_qs));
            w.book(u"A2"_qs, u"x"_qs)->addAuthorsObject(w.writer(u"W3"_qs, u"Paolo"_qs, u"Conti"_qs));
            // In a case-sensitive comparison a lower-case "d" comes after "Z", so de luca follows
            // the Zeta of A6.
            w.book(u"A3"_qs, u"x"_qs)->addAuthorsObject(w.writer(u"W4"_qs, u"Anna"_qs, u"de luca"_qs));
            // Has a plain author list and no writer record. The key turns the name round, from
            // Jane Austen to Austen Jane, which puts this book first.
            w.book(u"A4"_qs, u"x"_qs)->setAuthorList(QStringList{u"Jane Austen"_qs});
            w.book(u"A5"_qs, u"x"_qs);
            w.book(u"A6"_qs, u"x"_qs)->addAuthorsObject(w.writer(u"W6"_qs, u"Anna"_qs, u"Zeta"_qs));

            // Creation dates: D2 and D3 were created at the same moment.
            auto d1 = w.book(u"D1"_qs, u"c"_qs);
            auto d2 = w.book(u"D2"_qs, u"b"_qs);
            auto d3 = w.book(u"D3"_qs, u"a"_qs);
            // D3 has the lower title, yet the case expects D2 before it: books with equal creation
            // dates stay in fetched order and the name rule behind is not used.
            d3->setCreatedAt(d2->createdAt());
            // D1 is written first but dated an hour earlier, so newest-first has to move it to the
            // end.
            d1->setCreatedAt(d2->createdAt().addSecs(-3600));

            // Ratings, one of them not a number.
            w.book(u"R1"_qs, u"b"_qs)->setAverageRating(4.5);
            w.book(u"R2"_qs, u"a"_qs)->setAverageRating(3);
            w.book(u"R3"_qs, u"a"_qs)->setAverageRating(4.5);
            // A NaN compares false with any number, which would give a sort no consistent order.
            // Counted as 0 it ties with R5, and the titles then put R5 ("b") before R4 ("c").
            w.book(u"R4"_qs, u"c"_qs)->setAverageRating(std::numeric_limits<double>::quiet_NaN());
            w.book(u"R5"_qs, u"b"_qs)->setAverageRating(0);

            // Release and reading dates.
            w.book(u"P1"_qs, u"p"_qs)->setReleaseDate(year(2001));
            w.book(u"P2"_qs, u"p"_qs);
            w.book(u"P3"_qs, u"p"_qs)->setReleaseDate(year(2010));
            w.book(u"P4"_qs, u"p"_qs);
            w.book(u"P5"_qs, u"p"_qs)->setEndReadingDate(year(2020));

            // Series names; the placeholder series counts as none.
            w.book(u"S1"_qs, u"s"_qs)->setSeries(w.series(u"SER1"_qs, u"Saga 2"_qs));
            // Ignoring case, plain text order would put "saga 10" before "Saga 2"; comparing digit
            // runs by value puts 2 first.
            w.book(u"S2"_qs, u"s"_qs)->setSeries(w.series(u"SER2"_qs, u"saga 10"_qs));
            w.book(u"S3"_qs, u"s"_qs);
            w.book(u"S4"_qs, u"s"_qs)
                ->setSeries(w.series(CDSeries::placeholderId, CDSeries::placeholderName));

            // Titles equal by numeric value but not as text, told apart by a second rule.
            w.book(u"E1"_qs, u"a01"_qs)->setAverageRating(2);
            w.book(u"E2"_qs, u"a1"_qs)->setAverageRating(1);
            w.book(u"E3"_qs, u"a1"_qs)->setAverageRating(3);
        });
    }
    static void TearDownTestSuite() {
        delete store;
        store = nullptr;
    }

    // The books with these identifiers, fetched in the store's (insertion) order, sorted by the rules.
    static QStringList sorted(const QStringList& ids, const QList<Sort>& rules) {
        // Both the filter and the sort come from the service, so a case tests these together with
        // the fetch that applies them.
        const FilterService service;
        return store->fetchIds(BookListRequest(service.filter(ids)).sorted(service.sort(rules)));
    }

    static ServicesStore* store;
};

ServicesStore* BookSortTest::store = nullptr;

} // namespace

TEST_F(BookSortTest, OrdersByEachRule) {
    struct Case {
        const char* name;
        // Listed in insertion order, so a tie shows in the expected list as an unchanged sequence.
        QStringList ids;
        QList<Sort> rules;
        QStringList expected;
    };
    // Missing values go last in both directions: N3 and N4 end the list whether titles ascend or
    // descend. Two missing titles also end the comparison, so the newest-first rule behind them
    // does not swap the pair.
    const Case cases[] = {
        {"titles ascending: numeric, untitled last",
         {"N1", "N2", "N3", "N4", "N6"},
         {Sort(SortType::byName, asc)},
         {"N6", "N2", "N1", "N3", "N4"}},
        {"titles descending: untitled still last",
         {"N1", "N2", "N3", "N4", "N6"},
         {Sort(SortType::byName, desc)},
         {"N1", "N2", "N6", "N3", "N4"}},
        {"untitled books keep their order whatever the next rule",
         {"N3", "N4"},
         {Sort(SortType::byName, asc), Sort(SortType::byInsertionDate, desc)},
         {"N3", "N4"}},
        {"titles differing in case tie; the authors decide",
         {"N2", "N5"},
         {Sort(SortType::byName, asc), Sort(SortType::byAuthor, asc)},
         {"N5", "N2"}},
        {"author keys: lowest surname, legacy names, case-sensitive, none last",
         {"A1", "A2", "A3", "A4", "A5", "A6"},
         {Sort(SortType::byAuthor, asc)},
         {"A4", "A1", "A2", "A6", "A3", "A5"}},
        {"newest first; equal creation dates are not separated",
         {"D1", "D2", "D3"},
         {Sort(SortType::byInsertionDate, desc), Sort(SortType::byName, asc)},
         {"D2", "D3", "D1"}},
        {"highest rating first, then by title; not a number counts as 0",
         {"R1", "R2", "R3", "R4", "R5"},
         {Sort(SortType::byRating, desc), Sort(SortType::byName, asc)},
         {"R3", "R1", "R2", "R5", "R4"}},
        {"lowest rating first", {"R1", "R2", "R4"}, {Sort(SortType::byRating, asc)}, {"R4", "R2", "R1"}},
        {"newest release first, undated last",
         {"P1", "P2", "P3", "P4"},
         {Sort(SortType::byPublicationDate, desc)},
         {"P3", "P1", "P2", "P4"}},
        {"oldest release first, undated last",
         {"P1", "P2", "P3", "P4"},
         {Sort(SortType::byPublicationDate, asc)},
         {"P1", "P3", "P2", "P4"}},
        {"reading date, unread last", {"P1", "P5"}, {Sort(SortType::byReadingDate, desc)}, {"P5", "P1"}},
        {"series names, without series last",
         {"S1", "S2", "S3", "S4"},
         {Sort(SortType::bySeries, asc)},
         {"S1", "S2", "S3", "S4"}},
        {"numerically equal titles pass to the next rule",
         {"E1", "E2", "E3"},
         {Sort(SortType::byName, asc), Sort(SortType::byRating, asc)},
         {"E2", "E1", "E3"}},
        {"no rules keep the fetched order", {"R1", "R2", "R3"}, {}, {"R1", "R2", "R3"}},
        {"an order other than ascending is descending",
         {"N1", "N2", "N6"},
         {Sort(SortType::byName, Sort::orderedSame)},
         {"N1", "N2", "N6"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sorted(c.ids, c.rules), c.expected) << c.name;
}

TEST_F(BookSortTest, AuthorKeys) {
    const QStringList ids{"A1", "A2", "A3", "A4", "A5"};
    // Matched to the identifiers by position. The key is the surname, a space and the name with
    // their case kept, and a book without authors has no key rather than an empty one.
    const QList<std::optional<QString>> expected{u"Bianchi Luca"_qs, u"Conti Paolo"_qs, u"de luca Anna"_qs,
                                                 u"Austen Jane"_qs, std::nullopt};
    auto context = store->service->privateManagedObjectContext();
    // Managed objects belong to their context's queue, so the fetch and the key are both done
    // inside the block. The call waits for it, which keeps the captured references valid.
    context->performAndWait([&] {
        for (qsizetype i = 0; i < ids.size(); ++i) {
            platform::FetchRequest request = CDBook::fetchRequest();
            request.predicate = platform::Predicate::equal(u"id"_qs, ids[i]);
            const auto rows = context->fetch(request);
            // A failed assertion here returns from the block alone: the remaining books are
            // skipped, but the test function itself carries on after the call.
            ASSERT_TRUE(rows && rows->size() == 1);
            const auto book = std::dynamic_pointer_cast<CDBook>(rows->front());
            EXPECT_EQ(BookSortKey::authorKey(*book), expected[i]) << ids[i].toStdString();
        }
    });
}
