// Libraries an older build made are brought up to date by the next open, once: the legacy lists of author
// and category names become the books' writers and categories, books sharing an id are folded, and the book
// index is filled (or, where an older version kept inexact sort keys, made anew) — and the lists read the
// same books in the same order as before. A second open writes nothing.

#include "kit/persistence/BookIndex.h"
#include "kit/persistence/BookIndexFill.h"
#include "kit/services/FilterService.h"
#include "platform/store/SqliteConnection.h"

#include "Printers.h"
#include "ServicesStore.h"

#include <gtest/gtest.h>

using namespace shelvara;
using namespace servicestest;

namespace {

// The shape an older build left the index in.
enum class OlderIndex {
    none,    // no columns, tables or state: it kept no index
    inexact, // an older version's, with a key it could not keep exactly (digits of another script)
};

qint64 number(const QString& file, const QByteArray& sql) {
    auto connection = platform::SqliteConnection::open(file);
    if (!connection)
        return -1;
    auto rows = (*connection)->prepare(sql);
    return rows && rows->step().value_or(false) ? rows->int64(0) : qint64(-1);
}

void exec(const QString& file, const QByteArray& sql) {
    auto connection = platform::SqliteConnection::open(file);
    ASSERT_TRUE(connection.has_value());
    const auto ran = (*connection)->exec(sql);
    ASSERT_TRUE(ran.has_value()) << ran.error().description().toStdString();
}

// Writes the library, then gives it with plain SQL what an older build stored: legacy name lists, a second
// copy of a book, and its kind of index. Answers the library's folder.
QString olderLibrary(OlderIndex index) {
    QString folder;
    {
        const ServicesStore store = ServicesStore::open();
        folder = qEnvironmentVariable("SHELVARA_GROUP_CONTAINER");
        store.write([](RecordWriter& w) {
            w.book(u"L1"_qs, u"Solaris"_qs);
            w.book(u"L2"_qs, u"Eden"_qs);
            w.book(u"W1"_qs, u"Fiasco"_qs)
                ->addAuthorsObject(w.writer(u"W-lem"_qs, u"Stanislaw"_qs, u"Lem"_qs));
            w.book(u"D"_qs, u"Older copy"_qs);
            w.book(u"V1"_qs, u"Vol \u0661\u0662"_qs); // Arabic-Indic 12
            w.book(u"V2"_qs, u"Vol 3"_qs);
            w.book(u"V3"_qs, u"Vol 100"_qs);
            w.book(u"Z1"_qs, QString(u"Zeta"_qs + QChar(0xD800))); // a lone surrogate
            w.book(u"Z2"_qs, u"Zetab"_qs);
        });
    }
    const QString file = folder + u"/library.sqlite"_qs;
    exec(file,
         "UPDATE CDBook SET authorList = '[\"Stanislaw Lem\"]', categories = '[\"Science Fiction\"]' "
         "WHERE id = 'L1'; UPDATE CDBook SET authorList = '[\"Stanislaw Lem\", \"Anon\"]' WHERE id = 'L2';");
    // The newer copy of D, stored last.
    QByteArray columns;
    {
        auto connection = platform::SqliteConnection::open(file);
        auto info = (*connection)
                        ->prepare("SELECT name FROM pragma_table_info('CDBook') WHERE name NOT LIKE "
                                  "'Z\\_%' ESCAPE '\\'");
        while (info->step().value_or(false))
            columns += (columns.isEmpty() ? "\"" : ", \"") + info->text(0).toUtf8() + "\"";
    }
    exec(file, "INSERT INTO CDBook (" + columns + ") SELECT " + columns +
                   " FROM CDBook WHERE id = 'D'; "
                   "UPDATE CDBook SET title = 'Newer copy', updatedAt = updatedAt + 86400000 WHERE Z_PK = "
                   "(SELECT max(Z_PK) FROM CDBook);");
    if (index == OlderIndex::none) {
        dropBookIndex(file);
    } else {
        exec(file, "UPDATE Z_METADATA SET value = '1' WHERE key = 'CDBook.listIndex.version'; "
                   "UPDATE CDBook SET Z_TITLEKEY = X'FF', Z_KEYFLAGS = 1 WHERE id = 'V1';");
    }
    return folder;
}

struct Expected {
    const char* what;
    std::optional<Filter> filter;
    std::optional<QString> search;
    QList<Sort> rules;
    QStringList ids;
};

Filter authorFilter(const std::optional<QString>& name, const QString& surname) {
    Filter filter;
    filter.authorList = {Author(u"any"_qs, name, surname)};
    return filter;
}

Filter categoryFilter(const QString& name) {
    Filter filter;
    filter.categoryList = {Category(u"any"_qs, name)};
    return filter;
}

// What the lists showed of the older library, the legacy lists read as names and the copies of D read as
// one book, the newer.
const std::vector<Expected>& expectations() {
    static const std::vector<Expected> list = {
        {"by title: digits of any script by value, the lone surrogate as stored",
         std::nullopt,
         std::nullopt,
         {Sort(SortType::byName, Sort::orderedAscending)},
         {"L2", "W1", "D", "L1", "V2", "V1", "V3", "Z1", "Z2"}},
        {"by author: legacy names as writers, books without authors last",
         std::nullopt,
         std::nullopt,
         {Sort(SortType::byAuthor, Sort::orderedAscending)},
         {"L2", "L1", "W1", "V1", "V2", "V3", "Z1", "Z2", "D"}},
        {"a legacy author", authorFilter(u"Stanislaw"_qs, u"Lem"_qs), std::nullopt, {}, {"L1", "L2", "W1"}},
        {"a legacy author without a name", authorFilter(std::nullopt, u"Anon"_qs), std::nullopt, {}, {"L2"}},
        {"a legacy category", categoryFilter(u"Science Fiction"_qs), std::nullopt, {}, {"L1"}},
        {"searched",
         std::nullopt,
         u"lem"_qs,
         {Sort(SortType::byName, Sort::orderedDescending)},
         {"L1", "W1", "L2"}},
        {"searched by category", std::nullopt, u"science"_qs, {}, {"L1"}},
        {"newer copy", std::nullopt, u"copy"_qs, {}, {"D"}},
    };
    return list;
}

} // namespace

TEST(StoreUpgrade, AnOlderBuildsLibraryIsUpgradedOnceAndListsTheSameBooks) {
    for (const OlderIndex index : {OlderIndex::none, OlderIndex::inexact}) {
        SCOPED_TRACE(int(index));
        const QString folder = olderLibrary(index);
        const QString file = folder + u"/library.sqlite"_qs;
        ASSERT_EQ(number(file, "SELECT count(*) FROM CDBook WHERE id = 'D'"), 2);
        const qint64 writers = number(file, "SELECT count(*) FROM CDWriter");

        const ServicesStore store = ServicesStore::openAt(folder);
        // The index is filled from the open on, in the background.
        store.service->bookIndexFill()->wait();
        // Upgraded: no list of names is read any more, the copies are one book, the index is current and
        // exact.
        EXPECT_EQ(
            number(file,
                   "SELECT count(*) FROM CDBook WHERE authorList IS NOT NULL OR categories IS NOT NULL"),
            0);
        EXPECT_EQ(number(file, "SELECT count(*) FROM CDBook WHERE id = 'D'"), 1);
        EXPECT_EQ(number(file, "SELECT count(*) FROM CDWriter"), writers + 1); // Anon; Lem was stored already
        EXPECT_EQ(number(file, "SELECT count(*) FROM CDCategory WHERE name = 'Science Fiction'"), 1);
        EXPECT_EQ(number(file, "SELECT count(*) FROM CDBook WHERE Z_KEYFLAGS != 0 OR Z_TITLEKEY IS NULL"), 0);
        EXPECT_EQ(
            number(file,
                   "SELECT count(*) FROM Z_METADATA WHERE key = 'CDBook.listIndex.version' AND value = '" +
                       QByteArray::number(BookIndex().version()) + "'"),
            1);
        const FilterService service;
        for (const Expected& expected : expectations()) {
            BookListRequest request(BookListRequest::Books::inStates({BookState::library}));
            request.narrowed(service.filter(expected.filter, expected.search))
                .sorted(service.sort(expected.rules));
            EXPECT_EQ(store.fetchIds(request), expected.ids) << expected.what;
        }

        // Opened again, by a program that writes and by one that only reads: nothing is written.
        const qint64 history = number(file, "SELECT count(*) FROM Z_HISTORY");
        const qint64 lastChange = number(file, "SELECT max(token) FROM Z_HISTORY");
        for (const auto access :
             {DataPersistorService::Access::readWrite, DataPersistorService::Access::readOnly}) {
            const auto again = std::make_shared<DataPersistorService>(access);
            ASSERT_TRUE(again->openStore().has_value());
        }
        const ServicesStore reopened = ServicesStore::openAt(folder);
        for (const Expected& expected : expectations()) {
            BookListRequest request(BookListRequest::Books::inStates({BookState::library}));
            request.narrowed(service.filter(expected.filter, expected.search))
                .sorted(service.sort(expected.rules));
            EXPECT_EQ(reopened.fetchIds(request), expected.ids) << expected.what;
        }
        EXPECT_EQ(number(file, "SELECT count(*) FROM Z_HISTORY"), history);
        EXPECT_EQ(number(file, "SELECT max(token) FROM Z_HISTORY"), lastChange);
    }
}
