/*
 * Checks the library filter that FilterService builds from a Filter and a search text, first on
 * stored books and at the end on plain Book values. The suite writes five books, F1 to F5, closes
 * the store and opens its folder again before the tests read it. matching() narrows a request with
 * the filter and returns the identifiers in fetch order, so the order of the expected lists counts
 * too. When a filter and a search are both given, a book must pass both. The search over Book
 * values has rules of its own and differs from the stored one for absent text and for names with
 * the surname first.
 */
#include "kit/services/FilterService.h"

#include "Printers.h"
#include "ServicesStore.h"
#include "kit/model/Colors.h"

#include <gtest/gtest.h>

using namespace shelvara;
using namespace servicestest;

namespace {

const QColor green(0x20, 0xA0, 0x40);

// The defaults repeat what the library stores for TF. A row overrides one of them to describe a
// tag that was renamed or recoloured after the filter was made.
Tag fantasy(const QString& name = u"Fantasy"_qs, std::optional<QColor> color = green) {
    return Tag(u"TF"_qs, name, color, 0);
}
// The library stores TC without a colour; dark green is the default that one of the rows below
// refers to.
Tag classic(std::optional<QColor> color = Colors::darkGreen()) {
    return Tag(u"TC"_qs, u"Classic"_qs, color, 0);
}

Filter readFilter(ReadFilter status) {
    Filter filter;
    filter.readStatus = status;
    return filter;
}
Filter tagFilter(QList<Tag> tags) {
    Filter filter;
    filter.tagList = std::move(tags);
    return filter;
}
Filter categoryFilter(const QString& name) {
    Filter filter;
    // No stored category has this identifier, so a hit can only come from the name.
    filter.categoryList = {Category(u"any"_qs, name)};
    return filter;
}
Filter authorFilter(std::optional<QString> name, std::optional<QString> surname) {
    Filter filter;
    // As with categories, the identifier matches no stored writer, and the name and surname have
    // to do the work.
    filter.authorList = {Author(u"any"_qs, std::move(name), std::move(surname))};
    return filter;
}
Filter seriesFilter(QList<Series> series) {
    Filter filter;
    filter.seriesList = std::move(series);
    return filter;
}

class LibraryFilterTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        QString folder;
        {
            // The inner block destroys the first store before the folder is opened again; only the
            // path leaves it.
            const ServicesStore written = ServicesStore::open();
            // openAt() needs a path, and this variable names the folder of the store opened just
            // above.
            folder = qEnvironmentVariable("SHELVARA_GROUP_CONTAINER");
            writeBooks(written);
        }
        // Opened again, as an older build's library is: the open moves F4's legacy lists into its records.
        store = new ServicesStore(ServicesStore::openAt(folder));
    }
    static void writeBooks(const ServicesStore& written) {
        written.write([](RecordWriter& w) {
            auto tagFantasy = w.tag(u"TF"_qs, u"Fantasy"_qs, green);
            auto tagClassic = w.tag(u"TC"_qs, u"Classic"_qs); // no colour stored

            auto f1 = w.book(u"F1"_qs, u"Pride and Prejudice"_qs);
            f1->setBookReadStatus(ReadStatus::read);
            f1->addAuthorsObject(w.writer(u"W1"_qs, u"Jane"_qs, u"Austen"_qs));
            f1->addTagListObject(tagFantasy);
            f1->addTagListObject(tagClassic);
            f1->setSeries(w.series(u"SA"_qs, u"Saga"_qs));
            // The blank in front and the tab behind are stored as they are. The filter row for
            // Fantasy still expects F1, so the name is trimmed for the comparison.
            f1->addCategoryListObject(w.category(u"K1"_qs, u" Fantasy\t"_qs));

            auto f2 = w.book(u"F2"_qs, u"Wuthering Heights"_qs);
            // With no status text and the flag off, F2 is the one book that counts as not read.
            f2->setReadStatus(std::nullopt);
            f2->setRead(false);
            f2->addAuthorsObject(w.writer(u"W2"_qs, u"Emily"_qs, u"Bront\u00eb"_qs));
            f2->addTagListObject(tagFantasy);
            f2->setSeries(w.series(u"SB"_qs, u"Other"_qs));
            f2->setPersonalComment(u"A gloomy moor"_qs);

            auto f3 = w.book(u"F3"_qs, u"Dune"_qs);
            f3->setReadStatus(u"finished"_qs); // not a known status: the legacy flag decides
            f3->setRead(true);
            f3->addAuthorsObject(w.writer(u"W3"_qs, u"Jane"_qs, u"Doe"_qs));
            f3->addAuthorsObject(w.writer(u"W4"_qs, u"Mark"_qs, u"Smith"_qs));
            f3->addCategoryListObject(w.category(u"K2"_qs, u"fantasy"_qs));

            // A legacy record: names only in the old lists, and an empty comment.
            auto f4 = w.book(u"F4"_qs, u"Solaris"_qs);
            f4->setBookReadStatus(ReadStatus::reading);
            // Reopening the store turns this single text into an author with a name and a surname,
            // which is why the filter for Stanislaw and Lem finds F4.
            f4->setAuthorList(QStringList{u"Stanislaw Lem"_qs});
            f4->setCategories(QStringList{u"Science Fiction"_qs});
            f4->setPersonalComment(QString());

            auto f5 = w.book(u"F5"_qs, u"\u041a\u043d\u0438\u0433\u0430"_qs);
            f5->setBookReadStatus(ReadStatus::reading);
            f5->addAuthorsObject(w.writer(u"W5"_qs, u"Ivan"_qs, std::nullopt));
            // F5 points to the placeholder record, which neither the series filter nor the search
            // may take for a real series.
            f5->setSeries(w.series(CDSeries::placeholderId, CDSeries::placeholderName));
        });
    }
    static void TearDownTestSuite() {
        delete store;
        store = nullptr;
    }

    // Both arguments may be absent, and with neither given the list stays whole. The result is not
    // sorted here.
    static QStringList matching(const std::optional<Filter>& filter, const std::optional<QString>& search) {
        return store->fetchIds(BookListRequest().narrowed(FilterService().filter(filter, search)));
    }

    static ServicesStore* store;
};

ServicesStore* LibraryFilterTest::store = nullptr;

} // namespace

TEST_F(LibraryFilterTest, FilterTests) {
    const QStringList all{"F1", "F2", "F3", "F4", "F5"};
    struct Case {
        const char* name;
        std::optional<Filter> filter;
        QStringList expected;
    };
    // Several tags are joined with and, several series with or: both tags leave only F1, while SA
    // or SB gives F1 and F2. Tags go by identifier, but a series also needs its name, so SA under
    // a new name finds nothing. An absent surname and an empty one are different values: Ivan
    // without a surname is F5, Ivan with an empty surname is nobody.
    const Case cases[] = {
        {"no filter", std::nullopt, all},
        {"empty filter", Filter(), all},
        {"not read: the legacy flag counts", readFilter(ReadFilter::notRead), {"F2"}},
        {"read", readFilter(ReadFilter::read), {"F1", "F3"}},
        {"reading", readFilter(ReadFilter::reading), {"F4", "F5"}},
        {"two tags: books with both", tagFilter({fantasy(), classic()}), {"F1"}},
        {"one tag", tagFilter({fantasy()}), {"F1", "F2"}},
        // Tags are matched by identifier, so a filter made before a rename or recolouring still holds.
        {"tag renamed since", tagFilter({fantasy(u"Fantasy!"_qs)}), {"F1", "F2"}},
        {"tag recoloured since", tagFilter({fantasy(u"Fantasy"_qs, QColor(Qt::red))}), {"F1", "F2"}},
        {"tag without stored colour has the default one", tagFilter({classic()}), {"F1"}},
        {"tag held without its colour", tagFilter({classic(std::nullopt)}), {"F1"}},
        {"category names trimmed, case-sensitive", categoryFilter(u"Fantasy"_qs), {"F1"}},
        {"lower-case category", categoryFilter(u"fantasy"_qs), {"F3"}},
        {"legacy category list", categoryFilter(u"Science Fiction"_qs), {"F4"}},
        {"author name and surname", authorFilter(u"Jane"_qs, u"Austen"_qs), {"F1"}},
        {"author without surname", authorFilter(u"Ivan"_qs, std::nullopt), {"F5"}},
        {"absent surname is not empty", authorFilter(u"Ivan"_qs, QString()), {}},
        {"legacy author names", authorFilter(u"Stanislaw"_qs, u"Lem"_qs), {"F4"}},
        {"any of two series",
         seriesFilter({Series(u"SA"_qs, u"Saga"_qs), Series(u"SB"_qs, u"Other"_qs)}),
         {"F1", "F2"}},
        {"series renamed since", seriesFilter({Series(u"SA"_qs, u"Saga II"_qs)}), {}},
        {"the placeholder series is no series",
         seriesFilter({Series(CDSeries::placeholderId, CDSeries::placeholderName)}),
         {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(matching(c.filter, std::nullopt), c.expected) << c.name;
}

TEST_F(LibraryFilterTest, SearchOverStoredBooks) {
    struct Case {
        const char* search;
        QStringList expected;
    };
    // Case and accents are ignored, so bronte finds Brontë, and an author is found with either
    // name first. An empty search is no search and returns all five books, whereas three commas
    // are a search with nothing left in it and return none. The last row finds nothing although
    // heights is in the title of F2, so the exclamation mark is not ignored there.
    const Case cases[] = {
        {"", {"F1", "F2", "F3", "F4", "F5"}},
        {"austen", {"F1"}},
        {"Jane Austen", {"F1"}},
        {"austen jane", {"F1"}}, // surname first
        {"doe mark", {"F3"}},    // across the dropped comma between two authors
        {"bronte", {"F2"}},
        {"BRONT\u00cb", {"F2"}},
        {"gloomy", {"F2"}},              // personal comment
        {"fantasy", {"F1", "F2", "F3"}}, // tags and categories
        {"saga", {"F1"}},                // series
        {"null", {}},                    // the placeholder series is not searched
        {"lem", {"F4"}},                 // legacy author names
        {"science", {"F4"}},             // legacy categories
        {"prejudice", {"F1"}},
        {"\u043a\u043d\u0438\u0433", {"F5"}}, // letters of every script are kept
        {",,,", {}},                          // normalises to nothing: matches nothing
        {"heights!", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(matching(std::nullopt, QString::fromUtf8(c.search)), c.expected) << c.search;

    // The word fantasy alone finds F1, F2 and F3; the read filter then takes F2 away. In the next
    // line the tag gives F1 and F2, and only the comment of F2 contains moor.
    EXPECT_EQ(matching(readFilter(ReadFilter::read), u"fantasy"_qs), (QStringList{"F1", "F3"}));
    EXPECT_EQ(matching(tagFilter({fantasy()}), u"moor"_qs), (QStringList{"F2"}));
}

TEST(LibraryFilterSearch, NamesSharedByManyBooksAnswerTheSameForEach) {
    // One filter runs over a whole fetch and keeps its answers for author, tag and series names; books
    // that share them, or whose title already matched, must come out as if each were tested alone.
    ServicesStore store = ServicesStore::open();
    store.write([](RecordWriter& w) {
        auto shared = w.writer(u"W1"_qs, u"Ann"_qs, u"Leckie"_qs);
        // Shares the first name of W1 but not the surname, so ann must find the books of both
        // writers, while leckie and other must keep them apart.
        auto namesake = w.writer(u"W2"_qs, u"Ann"_qs, u"Other"_qs);
        auto tag = w.tag(u"T1"_qs, u"Space Opera"_qs);
        const char* titles[] = {"Ancillary Justice", "Ancillary Sword", "Provenance", "Leckie Tales"};
        // B0, B1 and B3 share the writer W1 and the tag; B2 has the namesake and no tag. B3 also
        // has Leckie in its title, so it matches that search twice and must still be listed once.
        for (int i = 0; i < 4; ++i) {
            auto book = w.book(u"B%1"_qs.arg(i), QString::fromUtf8(titles[i]));
            book->addAuthorsObject(i < 2 || i == 3 ? shared : namesake);
            if (i != 2)
                book->addTagListObject(tag);
        }
    });
    const auto matching = [&](const QString& search) {
        return store.fetchIds(BookListRequest().narrowed(FilterService().filter(std::nullopt, search)));
    };
    EXPECT_EQ(matching(u"leckie"_qs), (QStringList{"B0", "B1", "B3"}));
    EXPECT_EQ(matching(u"ann"_qs), (QStringList{"B0", "B1", "B2", "B3"}));
    EXPECT_EQ(matching(u"opera"_qs), (QStringList{"B0", "B1", "B3"}));
    EXPECT_EQ(matching(u"sword"_qs), (QStringList{"B1"}));
    EXPECT_EQ(matching(u"other"_qs), (QStringList{"B2"}));
}

TEST(FilterServiceSearch, SearchOverBookValues) {
    Book book(u"B"_qs, nullptr);
    book.title = u"Pride and Prejudice"_qs;
    book.authorList = {Author(u"A"_qs, u"Jane"_qs, u"Austen"_qs), Author(u"B"_qs, u"Mark"_qs, u"Smith"_qs)};
    book.tagList = {Tag(u"T"_qs, u"Classic"_qs, 0)};
    book.series = Series(u"S"_qs, u"Bennet saga"_qs);
    book.personalComment = u"Crème brûlée"_qs;
    book.categoryList = {Category(u"C"_qs, u"Romance"_qs)};
    // Has no title and no lists, and its comment is empty rather than absent. It must fail every
    // row, those with an absent or empty search included.
    Book empty(u"E"_qs, nullptr);
    empty.personalComment = QString();

    const FilterService service;
    struct Case {
        std::optional<QString> search;
        bool matchesBook;
    };
    // An absent or empty search matches no book here, while filter() leaves the list whole in that
    // case. The text austen, mark matches because it runs from the first author into the second;
    // austen jane does not, as the surname-first form is not tried on Book values.
    const Case cases[] = {
        {std::nullopt, false},      {u""_qs, false},
        {u"prejudice"_qs, true},    {u"austen, mark"_qs, true},
        {u"austen jane"_qs, false}, {u"classic"_qs, true},
        {u"bennet"_qs, true},       {u"creme"_qs, true},
        {u"romance"_qs, true},      {u"...!"_qs, false},
        {u"sci-fi"_qs, false},
    };
    for (const Case& c : cases) {
        // The returned test can be applied to more than one book, so one is built per row and
        // asked about both.
        const auto test = service.filterSearch(c.search);
        EXPECT_EQ(test(book), c.matchesBook) << (c.search ? c.search->toStdString() : "<absent>");
        EXPECT_FALSE(test(empty));
    }
}
