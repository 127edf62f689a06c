// The store reads every list: random libraries (titles with case, diacritics in both Unicode forms, other
// scripts, digit runs, absent fields and ties) are fetched for a table of sort rule lists, filters and
// searches, and give the books and order the table expects; each way of a search gives the same, and the
// repository's pages and counts are cut from the same list. Also: the kept values follow every kind of
// write, and a library an older program wrote is brought up to date before it is read.

#include "kit/persistence/BookListQuery.h"
#include "kit/persistence/BookIndex.h"
#include "kit/persistence/BookIndexFill.h"
#include "kit/persistence/BookSortKey.h"
#include "kit/services/FilterService.h"
#include "platform/store/ContextDerivedValues.h"
#include "platform/store/DerivedColumnsState.h"
#include "platform/store/PersistentHistory.h"
#include "platform/store/SqliteConnection.h"

#include "Printers.h"
#include "ServicesStore.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTimeZone>
#include <limits>
#include <random>
#include <sqlite3.h>

using namespace shelvara;
using namespace servicestest;

namespace {

// Pieces of titles, names and comments.
const QStringList fragments = {u"Book"_qs,
                               u"book"_qs,
                               u"BOOK"_qs,
                               u"\u00c9t\u00e9"_qs,
                               u"ete"_qs,
                               u"e\u0301te\u0301"_qs,
                               u"\u03a9\u03bc\u03ad\u03b3\u03b1"_qs,
                               u"\u0416\u0438\u0437\u043d\u044c"_qs,
                               u"\u6771\u4eac"_qs,
                               u"\U0001F600"_qs,
                               u"\U0001D518nicode"_qs,
                               u"10"_qs,
                               u"9"_qs,
                               u"009"_qs,
                               u"0"_qs,
                               u"000"_qs,
                               u"12345678901234567890"_qs,
                               u"vol 2"_qs,
                               u"Vol 10"_qs,
                               u" "_qs,
                               u"-"_qs,
                               u"_x"_qs,
                               u"a"_qs,
                               u"A"_qs,
                               u"\u00fcber"_qs,
                               u"Uber"_qs,
                               u"stra\u00dfe"_qs,
                               u"\"quoted\""_qs,
                               u"x1y"_qs,
                               u"x01y"_qs,
                               u"\u00c0"_qs,
                               u"!"_qs};

// Makes a 1 followed by sevens, 300 to 304 digits long. Such a number fits no built-in integer
// type, and two runs of different length agree in all the digits of the shorter one, so only the
// length tells them apart.
QString digitRun(std::mt19937& random) {
    QString run(300 + int(random() % 5), u'7');
    run[0] = u'1';
    return run;
}

// Joins one to three pieces into one text. Every choice is drawn from the caller's engine, so a
// draw added, dropped or moved here shifts all later ones and gives another library for the same
// seed; the lists in tableExpected are written down for the library of seed 1 and would no longer
// fit.
QString text(std::mt19937& random, bool nonAsciiDigits) {
    QString out;
    const int parts = 1 + int(random() % 3);
    for (int i = 0; i < parts; ++i) {
        // No draw is made before the first piece. Between pieces the space is left out about once
        // in three times, so that a word and a number can run together, as in Book10.
        if (i > 0 && random() % 3 != 0)
            out += u' ';
        // About one piece in forty is a long digit run. With nonAsciiDigits off, the && below
        // stops before its draw, so turning the flag on changes the whole sequence of draws and
        // not just some digits.
        if (random() % 40 == 0)
            out += digitRun(random);
        else if (nonAsciiDigits && random() % 10 == 0)
            out += u"\u0663\u0664"_qs; // Arabic-Indic digits
        else
            out += fragments[int(random() % fragments.size())];
    }
    return out;
}

// One text in eight is absent and one in eight is present but empty, so both cases turn up beside
// each other and a reader that mixes up null and empty gives another order.
std::optional<QString> optionalText(std::mt19937& random, bool nonAsciiDigits) {
    const unsigned pick = random() % 8;
    if (pick == 0)
        return std::nullopt;
    if (pick == 1)
        return QString(u""_qs);
    return text(random, nonAsciiDigits);
}

// What writeLibrary makes. The same options give the same books each time; any one of them changed
// gives a library that cannot be compared with lists made for another.
struct LibraryOptions {
    unsigned seed = 1;
    int books = 120;
    // When set, about one book in five holds its authors as a plain list of names instead of
    // writer records, and separately about one in five holds its categories that way.
    bool legacyLists = false;
    bool nonAsciiDigits = false;
};

// Writes a random library through the store's context (the derived columns are kept by the save).
void writeLibrary(ServicesStore& store, const LibraryOptions& options) {
    store.write([&](RecordWriter& w) {
        // Seeded afresh on each call. The sequence of std::mt19937 is fixed by the C++ standard,
        // and the draws use % instead of the standard distributions, whose results may differ from
        // one library to the next, so the expected lists hold on other toolchains too.
        std::mt19937 random(options.seed);
        std::vector<CDWriterPtr> writers;
        const QStringList surnames = {u"Smith"_qs,      u"smith"_qs,  u" Smith "_qs,
                                      u"\u00c9mile"_qs, u"Zola"_qs,   u"\u0416\u0443\u043a"_qs,
                                      u"de la Cruz"_qs, u"O'Brien"_qs};
        for (int i = 0; i < 14; ++i) {
            // About one writer in five has no name and one in six no surname; a writer can lack
            // both. The name is drawn before the surname, and that order is part of what a seed
            // means.
            std::optional<QString> name =
                random() % 5 ? std::optional<QString>(text(random, false)) : std::nullopt;
            std::optional<QString> surname =
                random() % 6 ? std::optional<QString>(surnames[int(random() % surnames.size())])
                             : std::nullopt;
            // Replaces the surname only after it was drawn, so the draws for the writers that
            // follow stay in step. W3 is certain to carry digits outside ASCII when the flag is
            // set.
            if (options.nonAsciiDigits && i == 3)
                surname = u"Writer \u0661\u0662"_qs;
            writers.push_back(w.writer(u"W%1"_qs.arg(i), name, surname));
        }
        // Two records of one writer (same name and surname, other ids).
        writers.push_back(w.writer(u"W-same-1"_qs, u"Ann"_qs, u"Lee"_qs));
        // The leading space and the trailing tab make this writer equal to the one before only
        // once the texts are trimmed. The filter labelled "author by trimmed name" asks for Ann
        // Lee under an id neither record has.
        writers.push_back(w.writer(u"W-same-2"_qs, u" Ann"_qs, u"Lee\t"_qs));
        std::vector<CDTagPtr> tags;
        for (int i = 0; i < 6; ++i)
            tags.push_back(w.tag(u"T%1"_qs.arg(i), text(random, false)));
        std::vector<CDCategoryPtr> categories;
        // The first two names are equal once trimmed, the third differs from them in case only,
        // and the last two change places depending on whether 2 and 10 are compared as numbers or
        // as characters.
        const QStringList categoryNames = {u"Fiction"_qs,          u" Fiction "_qs, u"fiction"_qs,
                                           u"\u00c9pop\u00e9e"_qs, u"Sci-Fi 2"_qs,  u"Sci-Fi 10"_qs};
        for (int i = 0; i < categoryNames.size(); ++i)
            categories.push_back(w.category(u"C%1"_qs.arg(i), categoryNames[i]));
        std::vector<CDSeriesPtr> series;
        // S4 gets a null name, and no text is drawn for it. The series filter further down asks
        // for it with the same null name.
        for (int i = 0; i < 5; ++i)
            series.push_back(
                w.series(u"S%1"_qs.arg(i), i == 4 ? QString() : text(random, options.nonAsciiDigits)));
        series.push_back(w.series(CDSeries::placeholderId, CDSeries::placeholderName));
        const QDateTime base = baseDate();
        // Two of the six entries are absent, so about a third of the books have no such date. The
        // first two dates present lie some 109 years apart, and base.addSecs(1) differs from base
        // by a single second, which a comparison by whole days would treat as a tie.
        const std::vector<std::optional<QDateTime>> dates = {
            std::nullopt, base, base.addDays(-40000), base.addDays(3), base.addSecs(1), std::nullopt};
        // 0 and -0.0 compare equal although their bits differ, and NaN is neither less than, equal
        // to nor greater than any number, so an order by rating has to give it a place of its own.
        const std::vector<double> ratings = {0,    -0.0, 4.5, 3, std::numeric_limits<double>::quiet_NaN(),
                                             1e300};
        for (int i = 0; i < options.books; ++i) {
            // The width of three is a minimum: 7 becomes B007 and 1000 becomes B1000. The tests
            // name single books by these ids, such as B001, and numbers() reads the part after the
            // B.
            auto book = w.book(u"B%1"_qs.arg(i, 3, 10, QLatin1Char('0')),
                               optionalText(random, options.nonAsciiDigits));
            // About a quarter of the titles are replaced by one of the first four pieces, Book,
            // book, BOOK and one accented word. With so many ties the later rules of a list, and
            // at last the store's own order, decide the place of a book.
            if (random() % 4 == 0)
                book->setTitle(fragments[int(random() % 4)]); // many equal titles
            // About one book in fifteen gets an invalid date; the others fall on one of six whole
            // minutes from base to base plus 300 seconds, so many books share a creation time.
            book->setCreatedAt(random() % 15 == 0 ? QDateTime() : base.addSecs(qint64(random() % 6) * 60));
            book->setReleaseDate(dates[random() % dates.size()]);
            book->setEndReadingDate(dates[random() % dates.size()]);
            book->setAverageRating(ratings[random() % ratings.size()]);
            // Roughly three books in four are in the library and the rest on the wishlist, so a
            // request for the library leaves some out. Of the 40 books of seed 1, book 21 stands
            // in the table's lists of all books but not in those of the library.
            book->setBookState(random() % 4 ? BookState::library : BookState::wishlist);
            // One book in five gets no stored status and one in five a status that is not known,
            // both with the read flag set or cleared at random. The remaining three in five get
            // one of the three statuses through setBookReadStatus, which leaves the flag to that
            // method.
            switch (random() % 5) {
            case 0:
                book->setReadStatus(std::nullopt);
                book->setRead(random() % 2);
                break;
            case 1:
                book->setReadStatus(u"READ"_qs); // not a known status: the legacy flag decides
                book->setRead(random() % 2);
                break;
            default:
                book->setBookReadStatus(ReadStatus(random() % 3));
            }
            if (random() % 3 == 0)
                book->setPersonalComment(optionalText(random, false));
            const unsigned authorCount = random() % 4;
            // The count is drawn before this choice and serves both branches, zero to three
            // authors. With legacyLists off the second condition is not drawn at all, so the flag
            // gives another library even where no list is written.
            if (options.legacyLists && random() % 5 == 0) {
                QStringList names;
                for (unsigned a = 0; a < authorCount; ++a)
                    names.append(text(random, false));
                book->setAuthorList(names);
            } else {
                for (unsigned a = 0; a < authorCount; ++a)
                    book->addAuthorsObject(writers[random() % writers.size()]);
            }
            if (options.legacyLists && random() % 5 == 0) {
                book->setCategories(QStringList{u" Fiction"_qs, u"Poetry"_qs});
            } else {
                // The limit is drawn anew before every pass. The first pass runs in two cases of
                // three and the second in one of three after that; a third cannot run, as 2 is
                // never less than a remainder of 3. A book thus draws no category in about 3 cases
                // of 9, one in 4 and two in 2. The tags below are drawn the same way.
                for (unsigned c = 0; c < random() % 3; ++c)
                    book->addCategoryListObject(categories[random() % categories.size()]);
            }
            for (unsigned t = 0; t < random() % 3; ++t)
                book->addTagListObject(tags[random() % tags.size()]);
            // There are six series, S0 to S4 and the placeholder, for eight picks. Picks 6 and 7
            // leave the book without a series, about one book in four, and pick 5 gives it the
            // placeholder.
            if (const unsigned pick = random() % 8; pick < series.size())
                book->setSeries(series[pick]);
        }
    });
}

// Carries the logged changes of search texts over into the search table, but for the newest `keep` of them
// (the store does so a batch at a time; the search reads the rest from the texts).
void carryOverSearchLog(const ServicesStore& store, int keep) {
    // A connection of its own to the file the environment variable points to. The variable must
    // therefore still name the folder of the store under test when this is called.
    auto connection = platform::SqliteConnection::open(qEnvironmentVariable("SHELVARA_GROUP_CONTAINER") +
                                                       u"/library.sqlite"_qs);
    ASSERT_TRUE(connection.has_value());
    // The bound is counted in sequence numbers, not rows. With seq running from 1 to 40, a keep of
    // 0 takes all, 20 takes 1 to 20, and 100000 gives a bound far below 1 and takes none. On an
    // empty log coalesce makes the maximum 0 instead of NULL.
    const QByteArray older =
        "seq <= (SELECT coalesce(max(seq), 0) FROM Z_BOOKSEARCH_LOG) - " + QByteArray::number(keep);
    // A removed entry puts 'delete' into the column named like the table, which FTS5 reads as a
    // command; CASE without ELSE gives NULL for the others, an ordinary insert. The order by seq
    // keeps a removal and the text that follows it in the order they were logged. BEGIN IMMEDIATE
    // takes the write lock first, so no entry can be added between the copy and the DELETE and be
    // lost uncopied.
    ASSERT_TRUE(
        (*connection)
            ->exec(
                "BEGIN IMMEDIATE; INSERT INTO Z_BOOKSEARCH (Z_BOOKSEARCH, rowid, Z_SEARCHTEXT) SELECT CASE "
                "WHEN removed THEN 'delete' END, book, text FROM Z_BOOKSEARCH_LOG WHERE " +
                older + " ORDER BY seq; DELETE FROM Z_BOOKSEARCH_LOG WHERE " + older + "; COMMIT;")
            .has_value());
    (void)store;
}

// The sort rule lists: every one of one and two rules, and a fixed sample of three and four.
std::vector<QList<Sort>> ruleLists() {
    // The numbers further down rest on the order built here: 14 single rules come first, one for
    // each type and direction, then the pairs. tableRuleLists picks lists by their index, so a new
    // sort type moves the lists it picks and the rows of tableExpected with them.
    std::vector<Sort> single;
    for (SortType type : allSortTypes)
        for (int order : {Sort::orderedAscending, Sort::orderedDescending})
            single.push_back(Sort(type, order));
    std::vector<QList<Sort>> lists;
    for (const Sort& a : single)
        lists.push_back({a});
    // Two rules of one type are skipped, since the second could decide nothing. For each of the 14
    // single rules 12 of another type remain, which makes 14 * 12 = 168 pairs at indexes 14 to
    // 181.
    for (const Sort& a : single)
        for (const Sort& b : single)
            if (a.type != b.type)
                lists.push_back({a, b});
    std::mt19937 random(99);
    // Adds 60 lists at indexes 182 to 241. The engine has a fixed seed of its own, so the sample
    // does not depend on the library's seed; nothing keeps a list from turning up twice.
    while (lists.size() < 14 + 168 + 60) {
        QList<Sort> rules;
        const int length = 3 + int(random() % 2);
        while (rules.size() < length) {
            // A rule whose type is already in the list is thrown away and another drawn. This ends
            // because at most four different types are needed and there are seven.
            const Sort rule = single[random() % single.size()];
            if (std::none_of(rules.begin(), rules.end(), [&](const Sort& r) { return r.type == rule.type; }))
                rules.append(rule);
        }
        lists.push_back(rules);
    }
    return lists;
}

Filter readFilter(ReadFilter status) {
    Filter filter;
    filter.readStatus = status;
    return filter;
}

// The filters of the table, each with a label for failure messages. Their order matters:
// tableCases makes two cases of each in turn, and tableExpected holds the answers by position.
std::vector<std::pair<const char*, Filter>> filters() {
    std::vector<std::pair<const char*, Filter>> list;
    for (ReadFilter status : {ReadFilter::read, ReadFilter::reading, ReadFilter::notRead})
        list.emplace_back("read status", readFilter(status));
    Filter tags;
    // The stored name of T1 is put together from the pieces above, none of which gives "any name",
    // and the table still expects books 25, 32 and 35. The tag filter therefore goes by the id and
    // not by the name.
    tags.tagList = {Tag(u"T1"_qs, u"any name"_qs, 0)};
    list.emplace_back("one tag", tags);
    // A second tag narrows the result: a book must carry both. The table has three books for T1
    // alone and none for the pair. The two categories below work alike, from six books down to 12
    // and 25.
    tags.tagList.append(Tag(u"T2"_qs, QString(), 0));
    list.emplace_back("two tags", tags);
    Filter category;
    // No stored category has the id x, so a match can only come from the name. Both C0 and C1 are
    // called Fiction once trimmed.
    category.categoryList = {Category(u"x"_qs, u"Fiction"_qs)};
    list.emplace_back("category by trimmed name", category);
    category.categoryList.append(Category(u"y"_qs, u"Sci-Fi 10"_qs));
    list.emplace_back("two categories", category);
    Filter author;
    author.authorList = {Author(u"x"_qs, u"Ann"_qs, u"Lee"_qs)};
    list.emplace_back("author by trimmed name", author);
    Filter surnameOnly;
    surnameOnly.authorList = {Author(u"x"_qs, std::nullopt, u"Smith"_qs)};
    list.emplace_back("author without a name", surnameOnly);
    Filter series;
    // S1 is given with a name the stored series does not have, S4 with its own missing name. The
    // table expects books 20, 25 and 36, which also stand together in the lists sorted by series.
    series.seriesList = {Series(u"S1"_qs, u"wrong name"_qs), Series(u"S4"_qs, QString())};
    list.emplace_back("series by id and name", series);
    Filter placeholder;
    // The table expects no book for this filter, although writeLibrary gives the placeholder to
    // about one book in eight.
    placeholder.seriesList = {Series(CDSeries::placeholderId, CDSeries::placeholderName)};
    list.emplace_back("the placeholder series", placeholder);
    Filter nothing;
    nothing.tagList = {Tag(u"T-none"_qs, u"x"_qs, 0)};
    list.emplace_back("a tag no book has", nothing);
    Filter mixed = readFilter(ReadFilter::notRead);
    mixed.tagList = {Tag(u"T0"_qs, QString(), 0)};
    mixed.categoryList = {Category(u"x"_qs, u"fiction"_qs)};
    list.emplace_back("status, tag and category", mixed);
    return list;
}

// Several searches come in pairs that must find the same: ete and its accented capitals, uber with
// and without the dots, and lee ann and ann lee have equal rows in the table. Others test the
// edges, such as a single letter, punctuation alone, spaces alone and part of a long digit run.
// Their order is that of the expected rows, so a new search needs two new rows at its place.
const QStringList searches = {u"a"_qs,
                              u"\u00e9"_qs,
                              u"ok"_qs,
                              u"book"_qs,
                              u"BOOK 10"_qs,
                              u"\u00fcber"_qs,
                              u"uber"_qs,
                              u"ete"_qs,
                              u"\u00c9T\u00c9"_qs,
                              u"\u03c9\u03bc"_qs,
                              u"\u6771\u4eac"_qs,
                              u"smith"_qs,
                              u"lee ann"_qs,
                              u"ann lee"_qs,
                              u"fiction"_qs,
                              u"\"quoted\""_qs,
                              u"\U0001F600"_qs,
                              u"!!"_qs,
                              u"1234567890123"_qs,
                              u"vol 2"_qs,
                              u"k b"_qs,
                              u"9 0"_qs,
                              u"  "_qs,
                              u"x01y"_qs,
                              u"Sci-Fi"_qs};

using Books = std::vector<BookListRequest::Books>;

// Leaves out the wishlist. An empty Books list, written {} in the tests, asks for the books of
// every state.
const Books library{BookListRequest::Books::inStates({BookState::library})};

// A request of the books with the filter and search, under the rules.
BookListRequest listed(const Books& books, const BookListRequest::Narrowing& narrowing = {},
                       const QList<Sort>& rules = {}) {
    // narrowed and sorted change the request itself, so the value of the chain can be dropped. The
    // defaults leave a request without filter, search or rules, which the tests use for counting
    // and for the bare store order.
    BookListRequest request(books);
    request.narrowed(narrowing).sorted(rules);
    return request;
}

// The identifiers the store's query gives, the search going the way asked.
QStringList storeIds(const ServicesStore& store, const Books& books,
                     const BookListRequest::Narrowing& narrowing, const QList<Sort>& rules,
                     BookListQuery::SearchWay way = BookListQuery::SearchWay::estimated) {
    // Goes past the repository: it builds the fetch request itself, lets BookListQuery add its
    // part and reads the rows from the private context, with no page set. This is what allows a
    // test to force one way of searching. performAndWait returns only after the block has run, so
    // the block may write to ids by reference.
    QStringList ids;
    auto context = store.service->privateManagedObjectContext();
    context->performAndWait([&] {
        const BookListRequest listRequest = listed(books, narrowing, rules);
        BookListQuery query(listRequest);
        query.setSearchWay(way);
        platform::FetchRequest request = store.service->getSyncFetchRequest(
            CDBook::entityName, std::nullopt, BookListQuery::predicates(listRequest), std::nullopt,
            std::nullopt);
        const auto applied = query.apply(request, *context);
        if (!applied) {
            // The return leaves only the block, and the caller gets an empty list. The failure has
            // to be recorded here, because a comparison of two ways that both fail would find two
            // empty lists and pass.
            ADD_FAILURE() << applied.error().description().toStdString();
            return;
        }
        auto rows = context->fetch(request);
        if (!rows) {
            ADD_FAILURE() << rows.error().description().toStdString();
            return;
        }
        for (const auto& row : *rows)
            ids.append(std::static_pointer_cast<CDBook>(row)->id());
    });
    return ids;
}

// Writes each rule as the raw number of its type and a sign, so type 1 ascending followed by type
// 3 descending reads "1+ 3-".
QString describe(const QList<Sort>& rules) {
    QStringList parts;
    for (const Sort& rule : rules)
        parts.append(QString::number(rawValue(rule.type)) +
                     (rule.order == Sort::orderedAscending ? u"+"_qs : u"-"_qs));
    return parts.join(u' ');
}

// Leaves the history row a program that keeps no index leaves after writing the book `key` (its saves
// keep no index, so the store's index is no longer current).
void logOlderProgramsChange(platform::SqliteConnection& connection, platform::HistoryChange::Kind kind,
                            qint64 key) {
    // Only the history entry is written here. The caller changes the book's row itself, and must
    // pass that row's Z_PK as the key, for the entry to describe a real change.
    const QByteArray changes =
        platform::PersistentHistory::encode({platform::HistoryChange{CDBook::entityName, kind, {key}}});
    // The author 'older' sets the entry apart from the store's own saves. The blob is made by the
    // store's own encoder, so that the store can decode it when it looks at what has changed.
    auto history =
        connection.prepare("INSERT INTO Z_HISTORY (author, timestamp, changes) VALUES ('older', 0, ?)");
    ASSERT_TRUE(history.has_value());
    history->bind(1, changes);
    ASSERT_TRUE(history->run().has_value());
}

// A failed check counts as not current, so a test that expects true also fails on an error. The
// question is asked on the context's own queue, and the answer is there once performAndWait
// returns.
bool indexCurrent(const ServicesStore& store) {
    bool current = false;
    auto context = store.service->privateManagedObjectContext();
    context->performAndWait(
        [&] { current = context->derivedColumnsCurrent(BookIndex::setName).value_or(false); });
    return current;
}

// The sort rule lists of the table: every single rule, and a sample of two, three and four.
std::vector<QList<Sort>> tableRuleLists() {
    // Takes the 14 single rules as they stand and nine longer lists. The begin() + 14 holds only
    // while ruleLists puts the single rules first and there are seven sort types.
    const std::vector<QList<Sort>> all = ruleLists();
    std::vector<QList<Sort>> lists(all.begin(), all.begin() + 14);
    // Indexes 14 to 170 are pairs, since those end at 181. Indexes 190, 215 and 241 are lists of
    // three or four rules, 241 being the last of the 242. With the single rules that makes 23
    // lists.
    for (size_t i : {14u, 33u, 60u, 97u, 131u, 170u, 190u, 215u, 241u})
        lists.push_back(all[i]);
    return lists;
}

// One request of the table and the books it gives, as the numbers of their identifiers (B000 is 0).
struct TableCase {
    QString what;
    Books books;
    std::optional<Filter> filter;
    std::optional<QString> search;
    QList<Sort> rules;
};

// Builds the cases in the order of tableExpected, which has no labels of its own: 23 rule lists
// twice make 46, 13 filters twice 26, 25 searches twice 50, and one case joins filter and search,
// 123 in all. A case added, dropped or moved needs the same done to its row.
std::vector<TableCase> tableCases() {
    std::vector<TableCase> cases;
    for (const QList<Sort>& rules : tableRuleLists()) {
        cases.push_back({u"rules "_qs + describe(rules), library, std::nullopt, std::nullopt, rules});
        cases.push_back({u"all books, rules "_qs + describe(rules), {}, std::nullopt, std::nullopt, rules});
    }
    // Many books share their authors or have none, so the second rule has real ties to settle. The
    // first runs down and the second up, so reversing a whole list would not give the right order.
    const QList<Sort> byAuthorThenTitle = {Sort(SortType::byAuthor, Sort::orderedDescending),
                                           Sort(SortType::byName, Sort::orderedAscending)};
    for (const auto& [name, filter] : filters()) {
        cases.push_back({u"filter "_qs + QString::fromLatin1(name), library, filter, std::nullopt, {Sort()}});
        cases.push_back({u"filter by author "_qs + QString::fromLatin1(name), library, filter, std::nullopt,
                         byAuthorThenTitle});
    }
    for (const QString& search : searches) {
        cases.push_back({u"search "_qs + search, {}, std::nullopt, search, {Sort()}});
        cases.push_back({u"search of the library by author "_qs + search, library, std::nullopt, search,
                         byAuthorThenTitle});
    }
    cases.push_back({u"filter and search"_qs,
                     library,
                     readFilter(ReadFilter::notRead),
                     u"book"_qs,
                     {Sort(SortType::bySeries, Sort::orderedAscending)}});
    return cases;
}

// Drops the letter and the leading zeros, so B007 and B012 become "7 12". An id without a number
// after its first letter would come out as 0, so this suits the books of writeLibrary only.
QString numbers(const QStringList& ids) {
    QStringList list;
    for (const QString& id : ids)
        list.append(QString::number(id.mid(1).toInt()));
    return list.join(u' ');
}

// Every way of a search gives what the estimated way gives; answers how many searches were run.
int checkSearchWays(const ServicesStore& store) {
    // The estimated way is the measure here, so this finds ways that disagree but not a mistake
    // they share; the fixed table covers that for seed 1. There are 25 searches, two rule lists,
    // two sets of books and two forced ways, 200 runs, and the case with a filter adds two. The
    // callers ask for more than 100 so that an empty loop cannot pass.
    const FilterService service;
    int ran = 0;
    const std::vector<QList<Sort>> some = {
        {Sort()},
        {Sort(SortType::byAuthor, Sort::orderedDescending), Sort(SortType::byName, Sort::orderedAscending)}};
    using Way = BookListQuery::SearchWay;
    const auto check = [&](const Books& books, const std::optional<Filter>& filter, const QString& search,
                           const QList<Sort>& rules) {
        // The narrowing and the rules are built once and used for all three runs, so the way of
        // searching is the only thing that differs between the lists compared.
        const auto narrowing = service.filter(filter, search);
        const auto sort = service.sort(rules);
        const QStringList estimated = storeIds(store, books, narrowing, sort);
        for (const Way way : {Way::fullText, Way::inOrder}) {
            EXPECT_EQ(storeIds(store, books, narrowing, sort, way), estimated)
                << search.toStdString() << " way " << int(way);
            ++ran;
        }
    };
    for (const QString& search : searches)
        for (const QList<Sort>& rules : some) {
            check({}, std::nullopt, search, rules);
            check(library, std::nullopt, search, rules);
        }
    check(library, readFilter(ReadFilter::notRead), u"book"_qs,
          {Sort(SortType::bySeries, Sort::orderedAscending)});
    return ran;
}

// The kept values of every book, by key, as the store holds them.
QStringList keptValues() {
    auto connection = platform::SqliteConnection::open(qEnvironmentVariable("SHELVARA_GROUP_CONTAINER") +
                                                       u"/library.sqlite"_qs);
    EXPECT_TRUE(connection.has_value());
    QByteArray columns = "Z_PK";
    // quote() writes NULL as the bare word, a text in quotes and a blob as hexadecimal digits, so
    // a missing value and an empty one do not look alike in the comparison.
    for (const auto& column : BookIndex().columns())
        columns += ", quote(" + column.name + ")";
    auto rows = (*connection)->prepare("SELECT " + columns + " FROM CDBook ORDER BY Z_PK");
    QStringList values;
    while (rows && rows->step().value_or(false)) {
        QStringList row;
        // The loop runs up to and including the number of columns because Z_PK stands at index 0,
        // ahead of the kept values. Rows come ordered by that key, so two readings of the same
        // books line up.
        for (int i = 0; i <= int(BookIndex().columns().size()); ++i)
            row.append(rows->text(i));
        values.append(row.join(u'|'));
    }
    return values;
}

// The values a fill of the whole index makes.
QStringList filledValues(const ServicesStore& store) {
    {
        // Marks the index as not filled, so that fillNow makes every value again instead of
        // leaving the ones already kept. The block closes this connection before the fill begins
        // to write.
        auto connection = platform::SqliteConnection::open(qEnvironmentVariable("SHELVARA_GROUP_CONTAINER") +
                                                           u"/library.sqlite"_qs);
        EXPECT_TRUE(connection.has_value());
        EXPECT_TRUE((*connection)
                        ->exec("UPDATE Z_METADATA SET value = '0' WHERE key = 'CDBook.listIndex.filled'")
                        .has_value());
    }
    // The fill overwrites the kept values in the store. Whoever wants to compare them with what a
    // save left must read them before calling this.
    store.service->bookIndexFill()->fillNow();
    return keptValues();
}

} // namespace

// The books of the table's requests over a library of 40 random books (seed 1), in order.
const std::vector<const char*> tableExpected = {
    "20 39 24 34 38 1 4 7 13 22 23 25 28 19 31 12 36 30 8 26 32 35 3 11 27 5 6 14 15",
    "20 39 24 34 21 38 1 4 7 13 18 22 23 25 28 19 29 31 12 36 10 30 16 9 33 8 26 32 17 35 3 0 11 27 2 5 6 14 "
    "15 37",
    "27 11 3 35 8 26 32 30 36 12 31 19 1 4 7 13 22 23 25 28 38 34 24 20 39 5 6 14 15",
    "27 0 11 3 35 17 8 26 32 33 9 16 30 10 36 12 31 29 19 1 4 7 13 18 22 23 25 28 21 38 34 24 20 39 2 5 6 14 "
    "15 37",
    "14 22 24 8 23 27 31 3 25 36 1 19 11 13 15 34 28 5 6 7 35 32 4 12 38 26 20 30 39",
    "14 22 24 8 23 27 29 31 3 25 36 1 19 9 11 13 15 34 28 10 5 18 6 7 35 32 4 12 38 21 26 0 2 16 17 20 30 33 "
    "37 39",
    "26 4 12 38 32 6 7 35 5 28 11 13 15 34 1 19 3 25 36 8 23 27 31 14 22 24 20 30 39",
    "0 2 21 26 4 12 38 32 6 7 35 5 18 10 28 9 11 13 15 34 1 19 3 25 36 8 23 27 29 31 14 22 24 16 17 20 30 33 "
    "37 39",
    "20 25 36 6 7 12 13 31 4 5 14 23 27 1 3 8 11 15 19 22 24 26 28 30 32 34 35 38 39",
    "10 20 25 36 0 16 21 33 6 7 12 13 17 37 31 4 5 14 23 27 1 2 3 8 9 11 15 18 19 22 24 26 28 29 30 32 34 35 "
    "38 39",
    "4 5 14 23 27 31 6 7 12 13 20 25 36 1 3 8 11 15 19 22 24 26 28 30 32 34 35 38 39",
    "4 5 14 23 27 31 6 7 12 13 17 37 0 16 21 33 10 20 25 36 1 2 3 8 9 11 15 18 19 22 24 26 28 29 30 32 34 35 "
    "38 39",
    "7 39 1 5 24 25 3 4 14 20 35 38 22 26 28 34 36 11 23 31 32 6 8 12 13 19 27 30 15",
    "7 39 0 1 5 10 24 25 37 3 4 14 18 20 33 35 38 16 17 22 26 28 29 34 36 2 11 23 31 32 6 8 12 13 19 27 30 9 "
    "15 21",
    "15 6 8 12 13 19 27 30 11 23 31 32 22 26 28 34 36 3 4 14 20 35 38 1 5 24 25 7 39",
    "9 15 21 6 8 12 13 19 27 30 2 11 23 31 32 16 17 22 26 28 29 34 36 3 4 14 18 20 33 35 38 0 1 5 10 24 25 "
    "37 7 39",
    "1 4 5 12 14 23 31 32 39 7 13 22 26 38 3 6 8 15 19 24 28 36 11 20 25 27 30 34 35",
    "0 1 4 5 9 12 14 16 23 31 32 37 39 7 13 18 22 26 38 3 6 8 15 19 21 24 2 28 36 10 11 17 20 25 27 29 30 33 "
    "34 35",
    "28 36 3 6 8 15 19 24 7 13 22 26 38 1 4 5 12 14 23 31 32 39 11 20 25 27 30 34 35",
    "2 28 36 3 6 8 15 19 21 24 7 13 18 22 26 38 0 1 4 5 9 12 14 16 23 31 32 37 39 10 11 17 20 25 27 29 30 33 "
    "34 35",
    "1 3 12 19 24 6 8 20 31 32 15 25 26 28 38 5 7 27 35 4 11 13 14 22 23 30 34 36 39",
    "1 3 12 19 21 24 6 8 20 31 32 0 15 25 26 28 38 5 7 10 27 29 33 35 37 2 4 9 11 13 14 16 17 18 22 23 30 34 "
    "36 39",
    "5 7 27 35 15 25 26 28 38 6 8 20 31 32 1 3 12 19 24 4 11 13 14 22 23 30 34 36 39",
    "5 7 10 27 29 33 35 37 0 15 25 26 28 38 6 8 20 31 32 1 3 12 19 21 24 2 4 9 11 13 14 16 17 18 22 23 30 34 "
    "36 39",
    "4 7 11 15 19 22 25 26 27 28 30 32 35 36 38 1 3 8 13 14 5 20 31 34 39 6 12 23 24",
    "0 4 7 9 10 11 15 17 18 19 22 25 26 27 28 29 30 32 33 35 36 38 1 2 3 8 13 14 21 5 16 20 31 34 39 6 12 23 "
    "24 37",
    "6 12 23 24 5 20 31 34 39 1 3 8 13 14 4 7 11 15 19 22 25 26 27 28 30 32 35 36 38",
    "6 12 23 24 37 5 16 20 31 34 39 1 2 3 8 13 14 21 0 4 7 9 10 11 15 17 18 19 22 25 26 27 28 29 30 32 33 35 "
    "36 38",
    "20 39 24 34 38 22 23 25 1 13 28 7 4 19 31 12 36 30 8 32 26 35 3 11 27 5 6 14 15",
    "20 39 24 34 38 21 22 23 25 1 13 28 18 7 4 19 29 31 12 36 10 30 16 9 33 8 32 26 17 35 3 11 0 27 2 5 6 14 "
    "15 37",
    "27 11 3 35 8 26 32 30 36 12 31 19 28 7 13 22 1 4 23 25 38 34 24 39 20 5 6 14 15",
    "27 0 11 3 35 17 8 26 32 33 9 16 30 10 36 12 31 29 19 28 7 13 18 22 1 4 23 25 21 38 34 24 39 20 2 5 6 14 "
    "15 37",
    "26 4 38 12 32 7 35 6 5 28 11 15 13 34 19 1 25 36 3 27 8 31 23 22 14 24 20 30 39",
    "0 2 26 21 4 38 12 32 7 35 6 18 5 10 28 9 11 15 13 34 19 1 25 36 3 27 29 8 31 23 22 14 24 16 17 20 30 33 "
    "37 39",
    "7 39 1 5 24 25 3 4 14 20 35 38 22 26 28 34 36 11 23 31 32 6 8 12 13 19 27 30 15",
    "7 39 0 1 5 10 24 25 37 3 4 14 18 20 33 35 38 16 17 22 26 28 29 34 36 2 11 23 31 32 6 8 12 13 19 27 30 9 "
    "15 21",
    "28 36 15 6 8 3 19 24 7 26 38 13 22 5 31 32 1 12 4 14 23 39 11 20 25 27 30 34 35",
    "28 2 36 15 6 8 3 19 21 24 7 26 38 13 18 22 5 37 0 31 32 1 12 4 9 14 16 23 39 10 11 17 20 25 27 29 30 33 "
    "34 35",
    "24 23 12 6 20 39 34 31 5 1 13 8 3 14 38 4 7 22 25 28 19 36 30 26 32 35 11 27 15",
    "24 23 12 6 37 20 39 34 31 16 5 21 1 13 8 3 2 14 38 4 7 18 22 25 28 19 29 36 10 30 9 33 26 32 17 35 0 11 "
    "27 15",
    "27 11 3 35 32 26 8 30 36 12 31 19 1 4 23 7 22 13 28 25 38 34 24 39 20 5 6 14 15",
    "27 0 11 3 35 17 32 26 8 33 9 16 30 10 36 12 31 29 19 1 4 23 7 18 22 13 28 25 38 21 34 24 39 20 2 5 6 14 "
    "15 37",
    "39 20 24 34 38 7 1 25 4 22 28 23 13 19 31 12 36 30 26 32 8 35 3 11 27 5 6 14 15",
    "39 20 24 34 38 21 7 1 25 4 18 22 28 23 13 19 29 31 12 36 10 30 16 9 33 26 32 8 17 35 3 0 11 27 2 5 6 14 "
    "15 37",
    "20 25 36 12 6 13 7 31 23 5 14 4 27 1 3 8 11 15 19 22 24 26 28 30 32 34 35 38 39",
    "20 10 25 36 16 21 0 33 12 6 37 13 7 17 31 23 5 14 4 27 1 2 3 8 9 11 15 18 19 22 24 26 28 29 30 32 34 35 "
    "38 39",
    "20 39 24 34 38 7 13 8 11 5 15",
    "38 7 5 34 13 11 15 8 24 20 39",
    "4 23 25 36 30 26 35 14",
    "26 4 35 25 36 23 14 30",
    "1 22 28 19 31 12 32 3 27 6",
    "12 32 6 28 1 19 3 31 27 22",
    "25 32 35",
    "32 35 25",
    "",
    "",
    "4 22 25 12 3 27",
    "4 12 25 3 27 22",
    "25 12",
    "12 25",
    "23 25 31 36 8 3 27 5",
    "5 25 36 3 23 31 8 27",
    "32 15",
    "32 15",
    "20 25 36",
    "25 36 20",
    "",
    "",
    "",
    "",
    "31",
    "31",
    "39 24 34 38 1 4 7 13 18 23 25 28 19 29 31 12 36 10 30 33 8 26 17 35 3 27 5 6 14 15 37",
    "26 38 4 12 7 35 6 5 28 34 13 15 1 19 25 36 3 23 31 8 27 24 14 30 39",
    "20 24 34 21 1 4 13 18 23 25 28 19 29 31 12 36 10 30 16 9 8 26 32 17 35 3 0 11 27 2 5 14 15",
    "26 4 12 32 35 5 28 34 13 11 15 1 19 25 36 3 23 31 8 27 24 14 20 30",
    "20 34 1 4 7 13 18 22 23 25 28 19 29 31 36 10 16 9 32 17 35 3 11 27 2 14 15",
    "4 32 7 35 28 34 13 11 15 1 19 25 36 3 23 31 27 22 14 20",
    "20 34 1 4 7 13 18 22 23 25 28 19 29 31 36 10 16 9 32 17 35 3 11 27 2 14 15",
    "4 32 7 35 28 34 13 11 15 1 19 25 36 3 23 31 27 22 14 20",
    "",
    "",
    "21 4 23 29 31 12 26 17 27 5 14",
    "26 4 12 5 23 31 27 14",
    "21 4 23 29 31 12 26 17 27 5 14",
    "26 4 12 5 23 31 27 14",
    "20 24 4 13 28 19 31 36 10 16 8 26 32 17 35 3 0 2",
    "26 4 32 35 28 13 19 36 3 31 8 24 20",
    "20 24 4 13 28 19 31 36 10 16 8 26 32 17 35 3 0 2",
    "26 4 32 35 28 13 19 36 3 31 8 24 20",
    "",
    "",
    "3",
    "3",
    "34 21 38 1 4 7 18 23 29 31 12 36 26 32 35 11 6 15",
    "26 38 4 12 32 7 35 6 34 11 15 1 36 23 31",
    "23 25 29 31 36 8 3 27 5",
    "5 25 36 3 23 31 8 27",
    "23 25 29 31 36 8 3 27 5",
    "5 25 36 3 23 31 8 27",
    "21 1 4 22 25 31 12 36 8 3 27 5 15",
    "4 12 5 15 1 25 36 3 31 8 27 22",
    "18 25 10 16 32 35 2",
    "32 35 25",
    "",
    "",
    "",
    "",
    "25 10 17",
    "25",
    "1 4 19 36 3 0 2",
    "4 1 19 36 3",
    "",
    "",
    "",
    "",
    "18 25 28 19 12 10 32 35 2",
    "12 32 35 28 19 25",
    "20 1 30 16 33 35 27 14",
    "35 1 27 14 20 30",
    "34 1 7 18 25 31 12 10 16 9 32 17 5 14",
    "12 32 7 5 34 1 25 31 14",
    "31 27 1 3 19 22 28 32",
};

TEST(BookListQuery, TheStoreGivesTheTablesBooksAndOrderOnARandomLibrary) {
    const std::vector<TableCase> cases = tableCases();
    // The loop below reads tableExpected by the index of the case, so a difference in length would
    // read past its end or leave rows unchecked. ASSERT stops the test before that.
    ASSERT_EQ(cases.size(), tableExpected.size());
    const FilterService service;
    // The search table holds every text, none (all logged), or the older half.
    for (const int logged : {0, 100000, 20}) {
        // A new store for each state of the search table, with the same seed and so the same
        // books. One column of expected lists can then serve all three, which shows that the
        // answer does not depend on how far the log has been carried over.
        ServicesStore store = ServicesStore::open();
        writeLibrary(store, LibraryOptions{1, 40, false, false});
        carryOverSearchLog(store, logged);
        // Makes sure that the save itself kept the values up to date and that carrying over the
        // log did not disturb this. Otherwise the lists below would not tell anything about the
        // values a save keeps.
        ASSERT_TRUE(indexCurrent(store));
        SCOPED_TRACE(logged);
        for (size_t i = 0; i < cases.size(); ++i) {
            const TableCase& test = cases[i];
            const auto narrowing = service.filter(test.filter, test.search);
            const auto sort = service.sort(test.rules);
            EXPECT_EQ(numbers(storeIds(store, test.books, narrowing, sort)),
                      QString::fromLatin1(tableExpected[i]))
                << test.what.toStdString();
        }
    }
}

TEST(BookListQuery, EverySearchWayGivesTheSameBooks) {
    // Each pair is a seed and the number of log entries kept back. Of 120 books, 0 puts every text
    // into the search table, 100000 leaves every one in the log, and 60 splits them, so a search
    // has to join both sources.
    for (const auto& [seed, logged] :
         std::vector<std::pair<unsigned, int>>{{1u, 0}, {2u, 100000}, {3u, 60}}) {
        ServicesStore store = ServicesStore::open();
        writeLibrary(store, LibraryOptions{seed, 120, false, false});
        carryOverSearchLog(store, logged);
        SCOPED_TRACE(seed);
        EXPECT_GT(checkSearchWays(store), 100);
    }
}

TEST(BookListQuery, OtherDigitsAndLegacyListsAreReadByTheStore) {
    QString folder;
    {
        // The block lets this store go before the file is opened again. The folder is noted while
        // it is open, as the second opening needs the same one.
        ServicesStore store = ServicesStore::open();
        folder = qEnvironmentVariable("SHELVARA_GROUP_CONTAINER");
        writeLibrary(store, LibraryOptions{7, 120, true, true});
    }
    // Opened again as an older build's library: the legacy lists become records, every key is exact.
    ServicesStore store = ServicesStore::openAt(folder);
    // The opening may leave work to a fill in the background, so this waits until it has ended.
    // Without it the checks that follow could meet books whose values are not made yet.
    store.service->bookIndexFill()->wait();
    ASSERT_TRUE(indexCurrent(store));
    const QString file = folder + u"/library.sqlite"_qs;
    auto connection = platform::SqliteConnection::open(file);
    ASSERT_TRUE(connection.has_value());
    auto flagged = (*connection)->prepare("SELECT count(*) FROM CDBook WHERE Z_KEYFLAGS != 0");
    ASSERT_TRUE(flagged && flagged->step().value_or(false));
    EXPECT_EQ(flagged->int64(0), 0);
    // Each text rule orders the books by their keys, those without last in the store's order.
    const FilterService service;
    for (const SortType type : {SortType::byName, SortType::byAuthor, SortType::bySeries}) {
        // Each text rule is tried alone and upwards, over the books of every state, so the list
        // must hold all 120 books and its order comes from that one key.
        const QStringList ids = storeIds(store, {}, {}, service.sort({Sort(type, Sort::orderedAscending)}));
        std::vector<std::optional<QByteArray>> keys;
        auto context = store.service->privateManagedObjectContext();
        context->performAndWait([&] {
            for (const QString& id : ids) {
                platform::FetchRequest request = CDBook::fetchRequest();
                // Every book is fetched again by its id and its key worked out from its present
                // fields. The check thus compares the store's order with keys made afresh and does
                // not trust the kept column it is testing.
                request.predicate = platform::Predicate::equal(u"id"_qs, id);
                const auto rows = context->fetch(request);
                // ASSERT leaves only the block passed to performAndWait. A book that could not be
                // read leaves the list of keys short, and the check for 120 keys after the block
                // then ends the test.
                ASSERT_TRUE(rows && rows->size() == 1);
                const auto text = BookSortKey::text(type, *std::static_pointer_cast<CDBook>(rows->front()));
                keys.push_back(text ? std::optional<QByteArray>(BookSortKey::encodedText(*text))
                                    : std::nullopt);
            }
        });
        ASSERT_EQ(keys.size(), size_t(120));
        // Compares each book with the one before it. A book without a key is passed over, but one
        // with a key must follow another with a key, so a, b, none, none passes and a, none, b
        // fails at index 2. Equal keys are allowed, as ties are left to the store's order.
        for (size_t i = 1; i < keys.size(); ++i) {
            if (!keys[i])
                continue;
            ASSERT_TRUE(keys[i - 1].has_value()) << int(type) << " at " << i;
            EXPECT_LE(*keys[i - 1], *keys[i]) << int(type) << " at " << i;
        }
    }
    // The author and category filters read the moved names.
    Filter category;
    category.categoryList = {Category(u"x"_qs, u"Fiction"_qs)};
    // No rules are given and only the presence of a result is checked: Fiction must still be found
    // by its name after the lists of names have become category records.
    EXPECT_FALSE(storeIds(store, library, service.filter(category, std::nullopt), {}).isEmpty());
    EXPECT_GT(checkSearchWays(store), 100);
}

TEST(BookListQuery, TheRepositoryPagesAndCountsTheStoresList) {
    ServicesStore store = ServicesStore::open();
    writeLibrary(store, LibraryOptions{11, 150, false, false});
    carryOverSearchLog(store, 40); // the search table holds most texts, the newest are logged
    const FilterService service;
    struct Case {
        std::optional<Filter> filter;
        std::optional<QString> search;
        QList<Sort> rules;
    };
    // Searches of every size on pages by title, which the estimate answers by walking the title order
    // (many matches), from the full-text index (few), or from the matches its probe found (fewer than a
    // page).
    std::vector<Case> cases = {{std::nullopt, std::nullopt, {Sort()}},
                               {readFilter(ReadFilter::read), std::nullopt, {Sort(SortType::byRating, 1)}},
                               {std::nullopt, u"book"_qs, {Sort(SortType::byAuthor, -1), Sort()}},
                               {std::nullopt, std::nullopt, {}}};
    // The first four cases cover no search, a filter, two rules and no rules at all. These
    // searches run from very common, such as book, down to xyz-none, which none of the pieces can
    // make, so that an empty list is paged and counted as well.
    for (const QString& search : {u"book"_qs, u"ook"_qs, u"smith"_qs, u"\u00e9t\u00e9"_qs, u"vol 2"_qs,
                                  u"fiction"_qs, u"\"quoted\""_qs, u"xyz-none"_qs})
        cases.push_back({std::nullopt, search, {Sort()}});
    cases.push_back({readFilter(ReadFilter::notRead), u"book"_qs, {Sort(), Sort(SortType::byRating, -1)}});
    for (const Case& test : cases) {
        const auto filter = service.filter(test.filter, test.search);
        const auto sort = service.sort(test.rules);
        // The whole list, with the full-text index (no page to walk the order for).
        const QStringList all = storeIds(store, library, filter, sort, BookListQuery::SearchWay::fullText);
        // Without a page the repository must give the same list as the query run directly. This
        // allows all to be the measure for the pages and the count that follow.
        EXPECT_EQ(store.fetchIds(listed(library, filter, sort)), all);
        for (const auto& [limit, skip] :
             std::vector<std::pair<int, int>>{{7, 0}, {7, 5}, {100, 30}, {5, 1000}}) {
            // Each page must be the same cut of the whole list: limit 7 and skip 5 give entries 5
            // to 11. A limit of 100 after 30 runs past the end of any list shorter than 130, and a
            // skip of 1000 lies beyond all 150 books, where mid gives an empty list too.
            const auto page = await<QList<Book>>([&](auto completion) {
                store.books->fetch(listed(library, filter, sort).page(limit, skip), completion);
            });
            ASSERT_TRUE(page.has_value());
            QStringList ids;
            for (const Book& book : *page)
                ids.append(book.id);
            EXPECT_EQ(ids, all.mid(skip, limit)) << describe(test.rules).toStdString() << " " << skip;
        }
        // The count is asked without rules, since the order cannot change how many books there
        // are. It must be the size of the whole list and not that of a page.
        const auto counted =
            await<int>([&](auto completion) { store.books->count(listed(library, filter), completion); });
        ASSERT_TRUE(counted.has_value());
        EXPECT_EQ(*counted, all.size());
    }
}

TEST(BookListQuery, KeptValuesFollowEveryWrite) {
    ServicesStore store = ServicesStore::open();
    writeLibrary(store, LibraryOptions{5, 80, false, false});
    carryOverSearchLog(store, 0); // the changes below are logged over an index of the first texts
    const std::vector<std::function<void(RecordWriter&)>> writes = {
        // A writer renamed, a tag renamed, a category renamed, a series renamed: the books that read them.
        [](RecordWriter& w) {
            auto context = &w.context();
            // Sets the name on the related record only; no book is touched. The save has to find
            // the books that use the record and make their kept values again.
            const auto rename = [&](const QString& entity, const QString& id, const QString& name) {
                platform::FetchRequest request(entity);
                request.predicate = platform::Predicate::equal(u"id"_qs, id);
                const auto found = context->fetch(request);
                ASSERT_TRUE(found.has_value());
                for (const auto& object : *found)
                    object->setValue(u"name"_qs, name);
            };
            rename(CDWriter::entityName, u"W2"_qs, u"Aaron 0"_qs);
            rename(CDTag::entityName, u"T1"_qs, u"renamed tag"_qs);
            // C1 was called " Fiction " before, so this change is one of spaces alone. It must
            // still leave the same kept values as a fill of the whole index.
            rename(CDCategory::entityName, u"C1"_qs, u"Fiction"_qs);
            rename(CDSeries::entityName, u"S0"_qs, u"a series"_qs);
        },
        // A series and a writer deleted; a book's title and comment changed, another book deleted.
        [](RecordWriter& w) {
            auto context = &w.context();
            // The deletions reach a book's values in two ways: S1 and W3 vanish from books that
            // stay, while B010 goes itself and must leave neither kept values nor a text that can
            // still be found.
            for (const auto& [entity, id] :
                 std::vector<std::pair<QString, QString>>{{CDSeries::entityName, u"S1"_qs},
                                                          {CDWriter::entityName, u"W3"_qs},
                                                          {CDBook::entityName, u"B010"_qs}}) {
                platform::FetchRequest request(entity);
                request.predicate = platform::Predicate::equal(u"id"_qs, id);
                const auto found = context->fetch(request);
                ASSERT_TRUE(found.has_value());
                for (const auto& object : *found)
                    context->deleteObject(object);
            }
            platform::FetchRequest request(CDBook::entityName);
            request.predicate = platform::Predicate::equal(u"id"_qs, u"B011"_qs);
            const auto found = context->fetch(request);
            ASSERT_TRUE(found.has_value());
            for (const auto& object : *found) {
                auto book = std::static_pointer_cast<CDBook>(object);
                // A title with leading zeros, a comment and a new author change in one save, so
                // several kept values of one book are made again together. The author is new too
                // and gets its record in the same save.
                book->setTitle(u"Zzz 00001"_qs);
                book->setPersonalComment(u"now searchable"_qs);
                book->addAuthorsObject(w.writer(u"W-new"_qs, u"New"_qs, u"AAA"_qs));
            }
        },
    };
    // After each, the values kept are those a fill of the whole index makes.
    for (const auto& write : writes) {
        // The second write works on the store the first one left, which filledValues has meanwhile
        // filled completely. A difference found after it therefore comes from the second write.
        store.write(write);
        ASSERT_TRUE(indexCurrent(store));
        // Read into a variable first because filledValues overwrites what the store holds, and C++
        // does not fix the order in which the two arguments of the comparison would be evaluated.
        const QStringList kept = keptValues();
        EXPECT_EQ(kept, filledValues(store));
        EXPECT_GT(checkSearchWays(store), 100);
    }
    // Through the repository: a book written by the book repository is found and sorted by its new texts.
    Book book(std::optional<QString>(u"R1"_qs), nullptr);
    book.title = u"\u00c5 repository title 3"_qs;
    // The surname is the one text with this word; the title begins with the same accented letter
    // but lacks the rest. Finding R1 by its author shows that the repository's insert also keeps
    // the search text up to date.
    book.authorList = {Author(u"WR"_qs, u"Repo"_qs, u"\u00c5berg"_qs)};
    book.state = BookState::library;
    ASSERT_TRUE(
        await<bool>([&](auto completion) { store.books->insert(book, true, completion); }).has_value());
    ASSERT_TRUE(indexCurrent(store));
    const QStringList kept = keptValues();
    EXPECT_EQ(kept, filledValues(store));
    const FilterService service;
    // None of the surnames or pieces of the random library contains this word, so R1 must be the
    // only book found.
    EXPECT_EQ(store.fetchIds(
                  listed(library, service.filter(std::nullopt, u"\u00e5berg"_qs), service.sort({Sort()}))),
              QStringList{u"R1"_qs});
}

TEST(BookListQuery, AnOlderStoreIsFilledAtTheOpenAndCaughtUpBeforeARead) {
    QString folder;
    const FilterService service;
    const auto filter = service.filter(std::nullopt, u"book"_qs);
    const auto sort = service.sort({Sort(SortType::byAuthor, Sort::orderedDescending)});
    QStringList before;
    {
        ServicesStore store = ServicesStore::open();
        folder = qEnvironmentVariable("SHELVARA_GROUP_CONTAINER");
        writeLibrary(store, LibraryOptions{3, 1200, false, false});
        // The list is taken while the index is as the saves kept it. It is the measure for the
        // list read after the index was dropped and made again.
        before = store.fetchIds(listed(library, filter, sort));
    }
    const QString file = folder + u"/library.sqlite"_qs;
    // Works on the closed file: the block above has let its store go, so no open context still
    // counts on the index when it disappears.
    dropBookIndex(file);
    // The open starts the fill; the first read waits for it.
    ServicesStore store = ServicesStore::openAt(folder);
    // The 1200 books give the fill real work, so a read that did not wait for it would find books
    // without values and return another list.
    EXPECT_EQ(store.fetchIds(listed(library, filter, sort)), before);
    EXPECT_TRUE(indexCurrent(store));

    // A later save of such a program (a title changed) leaves the values behind: the next read fills them
    // first.
    {
        auto connection = platform::SqliteConnection::open(file);
        ASSERT_TRUE(connection.has_value());
        // Plain SQL changes the title and nothing else, so the kept sort key and search text still
        // belong to the old title. The history entry written below is what tells the store so.
        ASSERT_TRUE(
            (*connection)->exec("UPDATE CDBook SET title = 'Zzz book' WHERE id = 'B001'").has_value());
        auto key = (*connection)->prepare("SELECT Z_PK FROM CDBook WHERE id = 'B001'");
        ASSERT_TRUE(key.has_value() && key->step().value_or(false));
        const qint64 changed = key->int64(0);
        *key = platform::SqliteStatement();
        logOlderProgramsChange(**connection, platform::HistoryChange::updated, changed);
    }
    EXPECT_FALSE(indexCurrent(store));
    // Lists the books of every state, so the check does not depend on whether B001 was drawn for
    // the library or the wishlist. The new title contains book, so the search must find it.
    const QStringList changed = store.fetchIds(listed({}, filter, sort));
    EXPECT_TRUE(indexCurrent(store));
    EXPECT_TRUE(changed.contains(u"B001"_qs));
    // No piece of a random title contains zzz, so only the new title can match. With the old
    // search text still in place this search would find nothing.
    EXPECT_EQ(store.fetchIds(listed({}, service.filter(std::nullopt, u"zzz book"_qs), sort)),
              QStringList{u"B001"_qs});

    // Categories of hundreds of books renamed: their books are redone after the save, and before the next
    // read.
    store.write([](RecordWriter& w) {
        platform::FetchRequest request(CDCategory::entityName);
        request.predicate = platform::Predicate::in(u"id"_qs, QStringList{u"C0"_qs, u"C3"_qs});
        const auto found = w.context().fetch(request);
        ASSERT_TRUE(found.has_value() && found->size() == 2);
        // Counts each category's books through the relationship; a book in both is counted twice.
        // With 1200 books drawing about 0.9 categories each out of six, some 178 fall to each,
        // about 350 for the two.
        qsizetype books = 0;
        for (const auto& category : *found) {
            books += category->count(category->entity().relationshipIndex(u"bookList"_qs));
            category->setValue(u"name"_qs,
                               QString(u"Renamed category "_qs + category->value(u"id"_qs).toString()));
        }
        // The rest of the test needs this: with fewer books than the limit the save would redo
        // them itself, and the index would still be current right after it, against the next
        // check.
        EXPECT_GT(books, platform::ContextDerivedValues::inlineDependentLimit);
    });
    EXPECT_FALSE(indexCurrent(store));
    const auto renamed = service.filter(std::nullopt, u"renamed cat"_qs);
    // This read brings the values up to date first. The new names, such as "Renamed category C0",
    // exist only since the last save, so each book found by them proves that its search text was
    // made again.
    const QStringList found = store.fetchIds(listed(library, renamed, sort));
    EXPECT_GT(found.size(), 100);
    EXPECT_TRUE(indexCurrent(store));
    // Run once more directly on the query, now that the index is current, to show that the
    // catching up changed only the values and not the order or the books.
    EXPECT_EQ(storeIds(store, library, renamed, sort), found);
}

TEST(BookListQuery, BooksSharingAnIdAreMergedOnceAtTheNextOpen) {
    QString folder;
    // Each call opens its own connection and so sees only what has been committed to the file. The
    // folder is captured by reference because it is known only once the first store is open. A
    // query without a row gives -1, which none of the expected counts equals.
    const auto count = [&folder](const char* sql) {
        auto connection = platform::SqliteConnection::open(folder + u"/library.sqlite"_qs);
        auto rows = (*connection)->prepare(sql);
        return rows->step().value_or(false) ? rows->int64(0) : -1;
    };
    const FilterService service;
    // Newer copy and Older copy both sort between First and Second, so D stands between A and B
    // whichever copy is kept. Which one it was shows only in the title checked on the page below.
    const QStringList merged{u"A"_qs, u"D"_qs, u"B"_qs};
    {
        ServicesStore store = ServicesStore::open();
        folder = qEnvironmentVariable("SHELVARA_GROUP_CONTAINER");
        // Saved as another program saves them: the copies stay until the store is opened next.
        store.write([](RecordWriter& w) {
            w.book(u"A"_qs, u"First"_qs);
            w.book(u"D"_qs, u"Older copy"_qs);
            w.book(u"B"_qs, u"Second"_qs);
            // This copy is dated one day after baseDate. Its title is the one expected after the
            // merge, so a change to this date may change which copy wins.
            w.book(u"D"_qs, u"Newer copy"_qs)->setUpdatedAt(baseDate().addDays(1));
        });
        // One row for each shared id, not for each copy: the two books called D make a single
        // entry.
        EXPECT_EQ(count("SELECT count(*) FROM Z_BOOKSAMEID"), 1);
        // A read neither merges nor writes.
        const qint64 history = count("SELECT count(*) FROM Z_HISTORY");
        EXPECT_EQ(store.fetchIds(listed(library, {}, service.sort({Sort()}))),
                  (QStringList{u"A"_qs, u"D"_qs, u"D"_qs, u"B"_qs}));
        EXPECT_EQ(count("SELECT count(*) FROM Z_HISTORY"), history);
    }
    ServicesStore store = ServicesStore::openAt(folder);
    // The opening has merged the copies: the list of shared ids is empty again and the four books
    // are down to three.
    EXPECT_EQ(count("SELECT count(*) FROM Z_BOOKSAMEID"), 0);
    EXPECT_EQ(count("SELECT count(*) FROM CDBook"), 3);
    EXPECT_EQ(store.fetchIds(listed(library, {}, service.sort({Sort()}))), merged);
    EXPECT_EQ(storeIds(store, library, {}, service.sort({Sort()})), merged);
    // Skips A and takes two, so the page must hold D and B. Had both copies of D survived, the
    // page would hold them and not B.
    const auto page = await<QList<Book>>([&](auto completion) {
        store.books->fetch(listed(library, {}, service.sort({Sort()})).page(2, 1), completion);
    });
    ASSERT_TRUE(page.has_value() && page->size() == 2);
    EXPECT_EQ(page->front().title, u"Newer copy"_qs);
    // Opened again, the store is not written.
    const qint64 history = count("SELECT count(*) FROM Z_HISTORY");
    // Opens the folder again while the store above is still in use. With no shared id left to
    // merge, the opening must add nothing to the history, or every start would cost a write.
    ServicesStore again = ServicesStore::openAt(folder);
    EXPECT_EQ(again.fetchIds(listed(library, {}, service.sort({Sort()}))), merged);
    EXPECT_EQ(count("SELECT count(*) FROM Z_HISTORY"), history);

    // A book written by this program folds the copies another program made of it since.
    store.write([](RecordWriter& w) { w.book(u"B"_qs, u"Copy of second"_qs); });
    // store.write saves as another program would, so the second B stays for now. The merge is
    // expected from the update by the repository further down.
    EXPECT_EQ(count("SELECT count(*) FROM CDBook WHERE id = 'B'"), 2);
    const auto copies = await<QList<Book>>([&](auto completion) {
        // Asking by id gives both copies, as a read does not merge. Either one may come first; the
        // test changes that one and writes it back.
        store.books->fetch(BookListRequest(BookListRequest::Books::withIds({u"B"_qs})), completion);
    });
    ASSERT_TRUE(copies.has_value() && copies->size() == 2);
    Book second = copies->front();
    second.title = u"Second, changed"_qs;
    // The update goes by the id and reaches both rows. It must leave a single B behind at once,
    // without waiting for the next opening.
    ASSERT_TRUE(await<bool>([&](auto completion) { store.books->update(second, completion); }).has_value());
    EXPECT_EQ(count("SELECT count(*) FROM CDBook WHERE id = 'B'"), 1);
}

TEST(BookListQuery, SearchTextIsTheSearchFormOfEachFieldApart) {
    ServicesStore store = ServicesStore::open();
    store.write([](RecordWriter& w) {
        auto book = w.book(u"S1"_qs, u"Old Man"_qs);
        book->addAuthorsObject(w.writer(u"W1"_qs, u"Sea"_qs, u"Hemingway"_qs));
        // In search form this reads "cafe great", as the accent, the comma and the quotes go. That
        // is why "e g" below matches: the last letter of the first word, the space and the first
        // letter of the second.
        book->setPersonalComment(u"Caf\u00e9, \"great\""_qs);
    });
    const FilterService service;
    struct Case {
        const char* search;
        QStringList found;
    };
    // Across two texts is no match; each text in its search form (case and accents folded, punctuation
    // dropped), the authors both ways.
    const std::vector<Case> cases = {{"man sea", {}},
                                     {"man", {u"S1"_qs}},
                                     {"sea hemingway", {u"S1"_qs}},
                                     {"hemingway sea", {u"S1"_qs}},
                                     {"CAFE GREAT", {u"S1"_qs}},
                                     {"e g", {u"S1"_qs}},
                                     {"é", {u"S1"_qs}}};
    // Each search is run on the query directly and through the repository, over all books and
    // without rules, so both paths must agree on what counts as a match.
    for (const Case& test : cases) {
        const auto filter = service.filter(std::nullopt, QString::fromUtf8(test.search));
        EXPECT_EQ(storeIds(store, {}, filter, {}), test.found) << test.search;
        EXPECT_EQ(store.fetchIds(listed({}, filter)), test.found) << test.search;
    }
}

TEST(BookListQuery, NewBooksAreLoggedOnceAlsoInStoresThatHadInsertTriggers) {
    QString folder;
    {
        ServicesStore store = ServicesStore::open();
        folder = qEnvironmentVariable("SHELVARA_GROUP_CONTAINER");
        writeLibrary(store, LibraryOptions{5, 300, false, false});
    }
    const QString file = folder + u"/library.sqlite"_qs;
    // Gives a new connection each time. Used as a temporary, it is closed at the end of its
    // statement and holds no lock while the store is writing.
    const auto open = [&] {
        auto connection = platform::SqliteConnection::open(file);
        EXPECT_TRUE(connection.has_value());
        return std::move(*connection);
    };
    // A store from a build whose triggers logged every new book's text and shared id.
    ASSERT_TRUE(
        open()
            ->exec(
                "CREATE TRIGGER Z_BOOKSEARCH_inserted AFTER INSERT ON \"CDBook\" "
                "WHEN new.Z_SEARCHTEXT IS NOT NULL BEGIN "
                "INSERT INTO Z_BOOKSEARCH_LOG (removed, book, text) VALUES (0, new.Z_PK, new.Z_SEARCHTEXT); "
                "END; CREATE TRIGGER Z_BOOKSAMEID_inserted AFTER INSERT ON \"CDBook\" "
                "WHEN EXISTS (SELECT 1 FROM \"CDBook\" WHERE \"id\" IS new.\"id\" AND Z_PK != new.Z_PK) "
                "BEGIN INSERT OR IGNORE INTO Z_BOOKSAMEID VALUES (coalesce(new.\"id\", '')); END;")
            .has_value());
    // This opening has to remove the two triggers just created. The store logs new books itself,
    // so a trigger left behind would log each of them a second time.
    ServicesStore store = ServicesStore::openAt(folder);
    const auto count = [&](const QByteArray& sql) {
        auto connection = open();
        auto rows = connection->prepare(sql);
        return rows && rows->step().value_or(false) ? rows->int64(0) : qint64(-1);
    };
    EXPECT_EQ(count("SELECT count(*) FROM sqlite_master WHERE type = 'trigger' AND name LIKE '%_inserted'"),
              0);

    // New books, two of them sharing an id with each other and one with a book already stored.
    const auto logged = count("SELECT count(*) FROM Z_BOOKSEARCH_LOG");
    // Four new books in one save: the two called N1 share an id only with each other, the copy of
    // B001 with a book stored earlier, and N2 with none.
    store.write([](RecordWriter& w) {
        w.book(u"N1"_qs, u"Quokka tale"_qs);
        w.book(u"N1"_qs, u"Quokka tale, again"_qs);
        w.book(u"B001"_qs, u"Wombat copy"_qs);
        w.book(u"N2"_qs, u"Numbat"_qs);
    });
    // One log entry for each new book. With the old triggers still at work there would be more
    // than four.
    EXPECT_EQ(count("SELECT count(*) FROM Z_BOOKSEARCH_LOG"), logged + 4);
    // N1 and B001 make one row each, however many copies they have. The next check, without a
    // condition, shows that N2 and the 300 older books add none.
    EXPECT_EQ(count("SELECT count(*) FROM Z_BOOKSAMEID WHERE id IN ('N1', 'B001')"), 2);
    EXPECT_EQ(count("SELECT count(*) FROM Z_BOOKSAMEID"), 2);
    // Renamed once carried over: the search table holds each text once, so the old title is gone from it.
    carryOverSearchLog(store, 0);
    store.write([](RecordWriter& w) {
        platform::FetchRequest request(CDBook::entityName);
        request.predicate = platform::Predicate::equal(u"id"_qs, u"N2"_qs);
        const auto found = w.context().fetch(request);
        ASSERT_TRUE(found.has_value() && found->size() == 1);
        // The text of N2 was carried over just before, so this save has to log the removal of the
        // old text as well as the new one. Carried over again, the two are replayed in that order.
        std::static_pointer_cast<CDBook>(found->front())->setTitle(u"Bilby"_qs);
    });
    carryOverSearchLog(store, 0);
    EXPECT_EQ(count("SELECT count(*) FROM Z_BOOKSEARCH WHERE Z_BOOKSEARCH MATCH '\"numbat\"'"), 0);
    EXPECT_EQ(count("SELECT count(*) FROM Z_BOOKSEARCH WHERE Z_BOOKSEARCH MATCH '\"bilby\"'"), 1);
    // An FTS5 command, not a row: it checks the index and returns an error when the index is not
    // consistent. A text entered twice or removed with the wrong words could leave it so.
    EXPECT_TRUE(
        open()->exec("INSERT INTO Z_BOOKSEARCH (Z_BOOKSEARCH) VALUES ('integrity-check')").has_value());

    // A book a program without the index adds with a stored id is listed by the next fill.
    {
        auto connection = open();
        QByteArray columns;
        auto info =
            connection->prepare("SELECT name FROM pragma_table_info('CDBook') WHERE name NOT LIKE 'Z\\_%' "
                                "ESCAPE '\\' OR name IN ('Z_ENT', 'Z_OPT')");
        ASSERT_TRUE(info.has_value());
        // Builds a quoted list such as "Z_ENT", "Z_OPT", where only the first name goes without a
        // comma. The same text serves as target and source of the INSERT below, so the columns
        // cannot get out of step.
        while (info->step().value_or(false))
            columns += (columns.isEmpty() ? "\"" : ", \"") + info->text(0).toUtf8() + "\"";
        *info = platform::SqliteStatement();
        ASSERT_TRUE(connection
                        ->exec("INSERT INTO CDBook (" + columns + ") SELECT " + columns +
                               " FROM CDBook WHERE id = 'N2'")
                        .has_value());
        // SQLite gives a new row a key above the largest one in the table, so the maximum is the
        // copy just added.
        auto key = connection->prepare("SELECT max(Z_PK) FROM CDBook");
        ASSERT_TRUE(key.has_value() && key->step().value_or(false));
        const qint64 added = key->int64(0);
        *key = platform::SqliteStatement();
        logOlderProgramsChange(*connection, platform::HistoryChange::inserted, added);
    }
    EXPECT_FALSE(indexCurrent(store));
    // No read is made here that would bring the index up to date by itself, so the fill is started
    // by hand and waited for. It must also enter N2 as a shared id, since the row came from plain
    // SQL.
    store.service->bookIndexFill()->startIfNeeded();
    store.service->bookIndexFill()->wait();
    EXPECT_TRUE(indexCurrent(store));
    EXPECT_EQ(count("SELECT count(*) FROM Z_BOOKSAMEID WHERE id = 'N2'"), 1);
}

TEST(BookListQuery, ALibraryLetGoIsNoLongerWrittenByItsFill) {
    QString folder;
    {
        ServicesStore store = ServicesStore::open();
        folder = qEnvironmentVariable("SHELVARA_GROUP_CONTAINER");
        // 1200 books make the fill take several batches, so that it is likely still at work when
        // the store goes.
        writeLibrary(store, LibraryOptions{5, 1200, false, false});
    }
    const QString file = folder + u"/library.sqlite"_qs;
    // Declared outside the block so that it outlives the store. The fill then has an owner left,
    // and its end must come from the library being let go and not from its own destruction.
    std::shared_ptr<BookIndexFill> fill;
    {
        ServicesStore store = ServicesStore::openAt(folder);
        // A title another program changed without keeping the index, while the library is open: the whole
        // index is filled again, in batches.
        {
            auto connection = platform::SqliteConnection::open(file);
            ASSERT_TRUE(connection.has_value());
            // The key 1 is used both here and in the history entry, so the entry names the very
            // row that was changed.
            ASSERT_TRUE((*connection)->exec("UPDATE CDBook SET title = 'Zzz' WHERE Z_PK = 1").has_value());
            logOlderProgramsChange(**connection, platform::HistoryChange::updated, 1);
        }
        ASSERT_FALSE(indexCurrent(store));
        fill = store.service->bookIndexFill();
        // Deliberately not waited for: the block ends right after this, while the fill may be
        // between two batches.
        fill->startIfNeeded();
    } // the library is let go with its fill under way (whoever still holds the fill)
    // The store's end must have stopped the fill before the block was left. The two calls below
    // then ask a fill without a library to start and to wait, and must simply return.
    EXPECT_FALSE(fill->isRunning());
    fill->startIfNeeded();
    fill->wait();
    // Nothing writes the file any more: a writer that does not wait for a lock gets it at once, and the fill
    // did not go on to the end.
    sqlite3* db = nullptr;
    // A plain SQLite handle has no busy timeout, so a lock held by someone else would give
    // SQLITE_BUSY at once instead of a wait. BEGIN IMMEDIATE asks for the write lock and ROLLBACK
    // gives it back without changing the file.
    ASSERT_EQ(sqlite3_open(QFile::encodeName(file).constData(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, "BEGIN IMMEDIATE; ROLLBACK;", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    // Opened for reading only, so that the check itself cannot alter the state it looks at.
    auto connection = platform::SqliteConnection::openReadOnly(file);
    ASSERT_TRUE(connection.has_value());
    // An error counts as current here, the reverse of indexCurrent, because the expected answer is
    // false: a failed read must not pass for an index left unfinished.
    EXPECT_EQ(platform::DerivedColumnsState::isCurrent(**connection, BookIndex()).value_or(true), false);
}

TEST(BookListQuery, IndexesAddedToAnAnalysedStoreGetStatisticsWithThePlannersOthers) {
    QString folder;
    {
        ServicesStore store = ServicesStore::open();
        folder = qEnvironmentVariable("SHELVARA_GROUP_CONTAINER");
        writeLibrary(store, LibraryOptions{7, 200, false, false});
    }
    const QString file = folder + u"/library.sqlite"_qs;
    // Counts the rows sqlite_stat1 holds for this one index, one when it has been analysed and 0
    // when not. A query that cannot be prepared, as when the table does not exist, gives -1, so
    // the 0 below also shows that the table is there.
    const auto statistics = [&] {
        auto connection = platform::SqliteConnection::open(file);
        EXPECT_TRUE(connection.has_value());
        auto rows =
            (*connection)->prepare("SELECT count(*) FROM sqlite_stat1 WHERE idx = 'Z_CDBook_state_titleKey'");
        return rows && rows->step().value_or(false) ? rows->int64(0) : qint64(-1);
    };
    // Statistics of the older indexes only: without its own, the planner would read the key index for every
    // query of a state, even where the state and title index covers the query.
    {
        auto connection = platform::SqliteConnection::open(file);
        ASSERT_TRUE(connection.has_value());
        // ANALYZE writes a row for each index of the table, and the DELETE takes away those of the
        // indexes with Key in their name. What remains is the state of a store analysed before
        // these indexes were added.
        ASSERT_TRUE((*connection)
                        ->exec("ANALYZE CDBook; DELETE FROM sqlite_stat1 WHERE idx LIKE '%Key%'")
                        .has_value());
    }
    EXPECT_EQ(statistics(), 0);
    ServicesStore store = ServicesStore::openAt(folder);
    // The open of a library that is up to date writes nothing; the planner's statistics pass fills the gap.
    EXPECT_EQ(statistics(), 0);
    // Called directly, so the result can be read right after it. It has to notice that an existing
    // index lacks its row, although the table as a whole already has statistics.
    store.service->refreshPlannerStatistics();
    EXPECT_EQ(statistics(), 1);
}
