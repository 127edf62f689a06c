/*
 * Runs the fetch conditions built by FilterService and BookListRequest::Books against a small
 * stored library and compares the identifiers that come back. The suite writes five books once, B1
 * to B5, and the fixture tests only read them, so a changed record can shift expected lists in
 * several tables. Each table row holds a label, one or more conditions and the expected
 * identifiers; the conditions become a request, and the fetched identifiers are sorted before the
 * comparison. The last test needs no store and looks at the printed form of a condition to see
 * which attribute it names.
 */
#include "kit/services/FilterService.h"

#include "Printers.h"
#include "ServicesStore.h"
#include "kit/persistence/BookListQuery.h"

#include <gtest/gtest.h>

using namespace shelvara;
using namespace servicestest;

namespace {

class FilterServicePredicates : public testing::Test {
protected:
    static void SetUpTestSuite() {
        store = new ServicesStore(ServicesStore::open());
        store->write([](RecordWriter& w) {
            // Identifiers come in prefix pairs, T1 with T10 and S1 with S10, so a condition that
            // tested containment in place of equality would return an extra book.
            auto t1 = w.tag(u"T1"_qs, u"Fantasy"_qs);
            auto t10 = w.tag(u"T10"_qs, u"Classics"_qs);
            auto t2 = w.tag(u"T2"_qs, u"Sci"_qs);
            auto s1 = w.series(u"S1"_qs, u"Saga"_qs);
            auto s10 = w.series(u"S10"_qs, u"Saga Ten"_qs);
            auto placeholder = w.series(CDSeries::placeholderId, CDSeries::placeholderName);
            auto c1 = w.contact(u"C1"_qs, u"Anna"_qs);
            auto c2 = w.contact(u"C2"_qs, u"Bruno"_qs);

            // B1 and B3 set no state, yet the tables expect them under library; those rows rest on
            // the state that w.book() leaves behind.
            auto b1 = w.book(u"B1"_qs, u"One"_qs);
            b1->setBookReadStatus(ReadStatus::read);
            b1->setIsbn13(u"9780000000001"_qs);
            b1->setSeries(s1);
            b1->addTagListObject(t1);
            b1->addTagListObject(t2);
            b1->addLoanedListObject(c1);

            // B2 sets no read status and is still expected in the to-read list, so that row rests
            // on the status w.book() stores.
            auto b2 = w.book(u"B2"_qs, u"Two"_qs);
            b2->setBookState(BookState::wishlist);
            b2->setGoogleId(u"G2"_qs);
            b2->setSeries(s10);
            b2->addTagListObject(t10);

            // A legacy record: no read status text, only the old flag; and an empty ISBN.
            auto b3 = w.book(u"B3"_qs, u"Three"_qs);
            // Clearing the text is needed: with the status a new record gets, B3 would join B2 in
            // the to-read row. As it stands, B3 is in none of the three reading-status rows.
            b3->setReadStatus(std::nullopt);
            b3->setRead(true);
            b3->setIsbn10(QString());
            b3->setGoodreadsId(u"GR3"_qs);
            b3->addLoanedListObject(c2);

            auto b4 = w.book(u"B4"_qs, u"Four"_qs);
            b4->setBookState(BookState::none);
            b4->setBookReadStatus(ReadStatus::reading);
            b4->setSeries(placeholder);

            // Its Goodreads identifier happens to be another book's store identifier.
            auto b5 = w.book(u"B5"_qs, u"Five"_qs);
            b5->setBookState(BookState::wishlist);
            b5->setBookReadStatus(ReadStatus::reading);
            b5->setGoodreadsId(u"B1"_qs);
            b5->addTagListObject(t1);
        });
    }
    // The suite owns the store through a raw pointer, so it has to be released by hand once the
    // last test has run.
    static void TearDownTestSuite() {
        delete store;
        store = nullptr;
    }

    // Sorts because the expected lists are written in identifier order, whatever order the fetch
    // returns. The sort compares text, which suits one-digit identifiers; a B10 would land between
    // B1 and B2.
    static QStringList matching(const BookListRequest::Books& books) {
        QStringList ids = store->fetchIds(BookListRequest(books));
        ids.sort();
        return ids;
    }

    // Shared by the tests of the suite and valid only between SetUpTestSuite and
    // TearDownTestSuite.
    static ServicesStore* store;
    // googletest builds a new fixture object for each test, so this one is fresh each time, unlike
    // the static store.
    FilterService service;
};

ServicesStore* FilterServicePredicates::store = nullptr;

} // namespace

TEST_F(FilterServicePredicates, ListsStatesAndRelations) {
    struct Case {
        const char* name;
        BookListRequest::Books predicate;
        QStringList expected;
    };
    // The three state rows split the five books without overlap, and the library and wishlist
    // lists must agree with their states. Several rows pass a name that differs from the stored
    // one, such as Renamed for T1 or Someone for C2, and still find their books. In turn, the name
    // Saga given as a series identifier finds nothing.
    const Case cases[] = {
        {"state none", service.filter(BookState::none), {"B4"}},
        {"state library", service.filter(BookState::library), {"B1", "B3"}},
        {"state wishlist", service.filter(BookState::wishlist), {"B2", "B5"}},
        {"library list", service.filter(BookListType::library()), {"B1", "B3"}},
        {"wishlist list", service.filter(BookListType::wishlist()), {"B2", "B5"}},
        // Reading-status lists test the stored text alone: wishlist books too, never the legacy flag.
        {"to read", service.filter(BookListType::toRead()), {"B2"}},
        {"reading", service.filter(BookListType::reading()), {"B4", "B5"}},
        {"read", service.filter(BookListType::read()), {"B1"}},
        // Tags and series by identifier only, and by equality: T1 is not part of T10, S1 not of S10.
        {"tag T1", service.filter(BookListType::tag(u"T1"_qs, u"Renamed"_qs)), {"B1", "B5"}},
        {"tag T10", service.filter(BookListType::tag(u"T10"_qs, u"Classics"_qs)), {"B2"}},
        {"series S1", service.filter(BookListType::series(u"S1"_qs, u"Other"_qs)), {"B1"}},
        {"series S10", service.filter(BookListType::series(u"S10"_qs, u"Saga Ten"_qs)), {"B2"}},
        {"series id S1", service.filterSeriesId(u"S1"_qs), {"B1"}},
        {"series id Saga", service.filterSeriesId(u"Saga"_qs), {}},
        {"series id S", service.filterSeriesId(u"S"_qs), {}},
        {"contact C1", service.filter(Contact(u"C1"_qs, 0)), {"B1"}},
        {"contact C2", service.filter(Contact(u"C2"_qs, u"Someone"_qs, std::nullopt, 3)), {"B3"}},
        {"contact unknown", service.filter(Contact(u"C"_qs, 0)), {}},
    };
    // The rows share one source line, so a failure prints the label and the condition as text to
    // tell them apart.
    for (const Case& c : cases)
        EXPECT_EQ(matching(c.predicate), c.expected)
            << c.name << ": " << BookListQuery::predicate(c.predicate).format().toStdString();
}

TEST_F(FilterServicePredicates, IdentifiersMatchAnyOfTheFiveAttributes) {
    struct Case {
        const char* name;
        BookListRequest::Books predicate;
        QStringList expected;
    };
    // The list row mixes kinds of identifier: B3 is a book's own and G2 a Google one, which gives
    // B2 and B3. Empty and blank entries are dropped, so one beside GR3 still finds B3, and a list
    // left with nothing usable matches no book rather than every book.
    const Case cases[] = {
        {"store id, also a Goodreads id", service.filter(u"B1"_qs), {"B1", "B5"}},
        {"isbn13", service.filter(u"9780000000001"_qs), {"B1"}},
        {"google id", service.filter(u"G2"_qs), {"B2"}},
        {"goodreads id", service.filter(u"GR3"_qs), {"B3"}},
        {"unknown", service.filter(u"B"_qs), {}},
        // An empty identifier never opens the book that happens to store an empty ISBN.
        {"empty", service.filter(QString()), {}},
        {"blank", service.filter(u"  "_qs), {}},
        {"list", service.filter(QStringList{u"B3"_qs, u"G2"_qs}), {"B2", "B3"}},
        {"empty list", service.filter(QStringList{}), {}},
        {"list with an empty entry", service.filter(QStringList{QString(), u"GR3"_qs}), {"B3"}},
        {"list of empty entries", service.filter(QStringList{QString(), u" "_qs}), {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(matching(c.predicate), c.expected)
            << c.name << ": " << BookListQuery::predicate(c.predicate).format().toStdString();
}

TEST_F(FilterServicePredicates, RequestConditionsOfOtherReads) {
    using Books = BookListRequest::Books;
    struct Case {
        const char* name;
        // The conditions of a row are joined with and: wishlist gives B2 and B5, tag T1 gives B1
        // and B5, together only B5. An empty vector sets no condition and returns the whole
        // library, unlike Books::none().
        std::vector<Books> books;
        QStringList expected;
    };
    // Lendable to C1 leaves out B3, which is lent to C2, but keeps B1, which C1 already has.
    // Series S1 holds B1 alone, so excluding B1 leaves nothing.
    const Case cases[] = {
        {"every book", {}, {"B1", "B2", "B3", "B4", "B5"}},
        {"no book", {Books::none()}, {}},
        {"library or wishlist",
         {Books::inStates({BookState::library, BookState::wishlist})},
         {"B1", "B2", "B3", "B5"}},
        // Own ids only: B5's Goodreads identifier is B1, which the identity condition would match.
        {"ids", {Books::withIds({u"B1"_qs, u"B4"_qs})}, {"B1", "B4"}},
        {"one id", {Books::withIds({u"B1"_qs})}, {"B1"}},
        {"identity", {Books::identifiedBy({u"B1"_qs})}, {"B1", "B5"}},
        {"all but one", {Books::exceptWithId(u"B3"_qs)}, {"B1", "B2", "B4", "B5"}},
        {"lendable to C1", {Books::lendableTo(u"C1"_qs)}, {"B1", "B2", "B4", "B5"}},
        {"series but one", {Books::ofSeries(u"S1"_qs), Books::exceptWithId(u"B1"_qs)}, {}},
        {"both conditions", {Books::inStates({BookState::wishlist}), Books::taggedWith(u"T1"_qs)}, {"B5"}},
    };
    for (const Case& c : cases) {
        // The request takes the whole vector here, which matching() with its single condition
        // cannot pass on.
        QStringList ids = store->fetchIds(BookListRequest(c.books));
        ids.sort();
        EXPECT_EQ(ids, c.expected) << c.name;
    }
}

TEST(FilterService, PredicatesNameTheStoredAttributes) {
    const FilterService service;
    const auto format = [](const BookListRequest::Books& books) {
        return BookListQuery::predicate(books).format();
    };
    EXPECT_EQ(format(service.filter(BookState::none)), format(service.filter(BookState::none)));
    EXPECT_TRUE(format(service.filter(BookState::none)).contains(u"NONE"_qs));
    EXPECT_TRUE(format(service.filter(BookListType::toRead())).contains(u"readStatus"_qs));
    EXPECT_TRUE(format(service.filter(BookListType::tag(u"T1"_qs, u"Name"_qs))).contains(u"tagList.id"_qs));
    // The name given with the tag must stay out of the condition, or a tag renamed later would no
    // longer match.
    EXPECT_FALSE(format(service.filter(BookListType::tag(u"T1"_qs, u"Name"_qs))).contains(u"Name"_qs));
}
