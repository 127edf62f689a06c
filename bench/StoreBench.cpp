// Speed of the store and the book repository on libraries of 10,000 and 100,000 books (with authors,
// categories, tags, series and reading records): the first page of the library list cold and warm, a
// search over every book, the first page of a search for a common and a rare word, a bulk insert of 10,000
// books, a single update, fetches of books by identifier and the check of the whole file.
// All but the last have a plain-SQLite yardstick in the same run (BM_Plain*): the same answer from the same
// file or into the same tables with hand-written SQL and prepared statements.
//
// Run: build/bench/StoreBench  (the libraries are made once under $TMPDIR/shelvara-store-bench and reused).

#include "bench/BenchLibrary.h"
#include "bench/BenchStore.h"
#include "bench/PlainWorker.h"
#include "kit/persistence/BookIndex.h"
#include "kit/persistence/CDContact.h"
#include "kit/services/FilterService.h"
#include "platform/core/Clock.h"
#include "platform/store/PersistentHistory.h"
#include "platform/store/SqliteConnection.h"
#include "platform/store/StoreIntegrityCheck.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <benchmark/benchmark.h>
#include <chrono>
#include <future>
#include <map>
#include <optional>
#include <random>
#include <sqlite3.h>

using namespace shelvara;

namespace {

template <class T> T wait(const std::function<void(std::function<void(platform::Result<T>)>)>& start) {
    auto promise = std::make_shared<std::promise<platform::Result<T>>>();
    start([promise](platform::Result<T> result) { promise->set_value(std::move(result)); });
    auto result = promise->get_future().get();
    if (!result)
        qFatal("benchmark operation failed: %s", qPrintable(result.error().description()));
    return *result;
}

// Writes a library of the given size straight through a context, with shared authors, categories, tags
// and series, into its own group container (made once and kept).
QString libraryFolder(int size) {
    return BenchLibrary(u"shelvara-store-bench"_qs, size).make([](BenchLibrary& library) {
        std::mt19937 random(library.size());
        const auto writers = library.addWriters(std::max(library.size() / 5, 10), &random);
        const auto categories = library.addCategories(random);
        const auto tags = library.addTags();
        const auto series = library.addSeries(std::max(library.size() / 20, 5), random, false);
        library.save();
        library.addRandomBooks(random, writers, categories, tags, series, true);
    });
}

void useLibrary(int size) {
    qputenv("SHELVARA_GROUP_CONTAINER", libraryFolder(size).toUtf8());
}

QList<Book> firstPage(BenchStore& repositories) {
    return wait<QList<Book>>([&](auto done) {
        repositories.books->fetch(BookListRequest(BookListRequest::Books::inStates({BookState::library}))
                                      .ordered(BookListRequest::Order::title)
                                      .page(100),
                                  done);
    });
}

// The library list's first page on a context that has read nothing yet (the store is open).
void BM_FirstPageCold(benchmark::State& state) {
    useLibrary(int(state.range(0)));
    for (auto _ : state) {
        BenchStore repositories;
        repositories.service->privateManagedObjectContext();
        const auto start = std::chrono::steady_clock::now();
        const auto page = firstPage(repositories);
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (page.size() != 100)
            state.SkipWithError("short page");
    }
}

// The same page again on the same context: the rows come from the context's cache.
void BM_FirstPageWarm(benchmark::State& state) {
    useLibrary(int(state.range(0)));
    BenchStore repositories;
    firstPage(repositories);
    for (auto _ : state)
        benchmark::DoNotOptimize(firstPage(repositories));
}

// The library list sorted by the list's title rule (the store orders by the books' kept title keys), warm.
void BM_FirstPageTitleRuleWarm(benchmark::State& state) {
    useLibrary(int(state.range(0)));
    BenchStore repositories;
    auto fetch = [&] {
        return wait<QList<Book>>([&](auto done) {
            repositories.books->fetch(BookListRequest(BookListRequest::Books::inStates({BookState::library}))
                                          .sorted({Sort(SortType::byName, Sort::orderedAscending)})
                                          .page(100),
                                      done);
        });
    };
    fetch();
    for (auto _ : state)
        benchmark::DoNotOptimize(fetch());
}

// A search over every book of the library: title, authors, tags, series, comment and categories.
void BM_SearchAllBooks(benchmark::State& state) {
    useLibrary(int(state.range(0)));
    BenchStore repositories;
    const QString needle = u"orchard"_qs;
    size_t found = 0;
    for (auto _ : state) {
        auto books = wait<QList<Book>>([&](auto done) {
            repositories.books->fetch(BookListRequest().filtered(std::nullopt, needle), done);
        });
        found = size_t(books.size());
    }
    state.counters["found"] = double(found);
    state.counters["peak_MiB"] = BenchLibrary::residentMiB(0, "VmHWM:");
}

QList<Book> importBooks(int count) {
    std::mt19937 random(7);
    QList<Book> books;
    for (int i = 0; i < count; ++i) {
        Book book(std::optional<QString>(u"I%1"_qs.arg(i)), nullptr);
        book.title = BenchLibrary::phrase(random, 3);
        book.state = BookState::library;
        book.description = BenchLibrary::phrase(random, 40);
        book.pageCount = 300;
        book.authorList = {Author(u"A%1"_qs.arg(random() % 3000), BenchLibrary::phrase(random, 1),
                                  BenchLibrary::phrase(random, 1))};
        book.categoryList = {Category(u"C%1"_qs.arg(random() % 50), u"category %1"_qs.arg(random() % 50))};
        book.tagList = {Tag(u"T%1"_qs.arg(random() % 30), u"tag"_qs, 0)};
        if (random() % 2)
            book.series = Series(u"S%1"_qs.arg(random() % 500), u"series"_qs);
        books.append(book);
    }
    return books;
}

// The bulk insert of 10,000 new books into an empty library.
void BM_BulkInsert10k(benchmark::State& state) {
    const QList<Book> books = importBooks(10000);
    int run = 0;
    for (auto _ : state) {
        const QString folder = QDir::tempPath() + u"/shelvara-store-bench/import-%1"_qs.arg(run++);
        QDir(folder).removeRecursively();
        qputenv("SHELVARA_GROUP_CONTAINER", folder.toUtf8());
        BenchStore repositories;
        repositories.service->privateManagedObjectContext();
        const auto start = std::chrono::steady_clock::now();
        const auto response =
            wait<ImportResponse>([&](auto done) { repositories.books->insert(books, done); });
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (response.success != 10000)
            state.SkipWithError("not every book was stored");
    }
}

// 1,000 new books imported into a big library (a copy of it each time): each book is first looked up by its
// identifiers among the stored ones.
void BM_BulkInsertIntoLibrary(benchmark::State& state) {
    const QList<Book> books = importBooks(1000);
    const QString source = libraryFolder(int(state.range(0)));
    int run = 0;
    for (auto _ : state) {
        const QString folder = QDir::tempPath() + u"/shelvara-store-bench/import-into-%1"_qs.arg(run++);
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        for (const QString& name : {u"library.sqlite"_qs, u"library.sqlite-wal"_qs})
            if (QFile::exists(source + u"/"_qs + name))
                QFile::copy(source + u"/"_qs + name, folder + u"/"_qs + name);
        qputenv("SHELVARA_GROUP_CONTAINER", folder.toUtf8());
        BenchStore repositories;
        repositories.service->privateManagedObjectContext();
        const auto start = std::chrono::steady_clock::now();
        const auto response =
            wait<ImportResponse>([&](auto done) { repositories.books->insert(books, done); });
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (response.success != books.size())
            state.SkipWithError("not every book was stored");
    }
}

// One edited book written back into a big library.
void updateOneBook(benchmark::State& state, const QString& id) {
    useLibrary(int(state.range(0)));
    BenchStore repositories;
    auto page = wait<QList<Book>>([&](auto done) {
        repositories.books->fetch(BookListRequest(BookListRequest::Books::withIds({id})), done);
    });
    Book book = page.front();
    int round = 0;
    for (auto _ : state) {
        book.personalComment = u"note %1"_qs.arg(++round);
        book.tagList = {Tag(u"T%1"_qs.arg(round % 30), u"tag %1"_qs.arg(round % 30), 0)};
        wait<bool>([&](auto done) { repositories.books->update(book, done); });
    }
}

void BM_UpdateOneBook(benchmark::State& state) {
    updateOneBook(state, u"B0000042"_qs);
}

// The same for the last book of the library: a look-up that reads the books in order until it finds one
// pays for the whole library here.
void BM_UpdateLastBook(benchmark::State& state) {
    updateOneBook(state, u"B%1"_qs.arg(state.range(0) - 1, 7, 10, QLatin1Char('0')));
}

// A book fetched by its identifier, as a link to a book or a look-up of one book asks for it: the last
// book of the library, so that a look-up reading the books in order pays for all of them.
void BM_FetchBookByIdentifier(benchmark::State& state) {
    useLibrary(int(state.range(0)));
    BenchStore repositories;
    const FilterService filters;
    const QString id = u"B%1"_qs.arg(state.range(0) - 1, 7, 10, QLatin1Char('0'));
    for (auto _ : state) {
        auto books = wait<QList<Book>>(
            [&](auto done) { repositories.books->fetch(BookListRequest(filters.filter(id)).page(1), done); });
        if (books.size() != 1)
            state.SkipWithError("the book was not found");
    }
}

// The stored copies of a page of 40 search results (half of them in the library, found by ISBN-13), as
// the online search and the scanner look them up to show which they hold.
void BM_StoredCopiesOfResults(benchmark::State& state) {
    useLibrary(int(state.range(0)));
    BenchStore repositories;
    const FilterService filters;
    QStringList identifiers;
    for (int i = 0; i < 20; ++i) {
        identifiers << u"978%1"_qs.arg(state.range(0) - 1 - i * 997, 10, 10, QLatin1Char('0'));
        identifiers << u"979%1"_qs.arg(i, 10, 10, QLatin1Char('0'));
    }
    for (auto _ : state) {
        auto books = wait<QList<Book>>([&](auto done) {
            repositories.books->fetch(BookListRequest(filters.filter(identifiers)), done);
        });
        if (books.size() != 20)
            state.SkipWithError("not every stored copy was found");
    }
}

// --- The library list as the list screen asks for it: the state predicate, the library filter and the
// sort rules of the list (by title), limit and offset.

QList<Book> listPage(BenchStore& repositories, int skip,
                     const std::optional<QString>& search = std::nullopt) {
    FilterService filters;
    return wait<QList<Book>>([&](auto done) {
        repositories.books->fetch(BookListRequest(filters.filter(BookState::library))
                                      .narrowed(filters.filter(Filter(), search))
                                      .sorted(filters.sort({Sort()}))
                                      .page(100, skip),
                                  done);
    });
}

// The list's first page on a context that has read nothing yet (the store is open).
void BM_ListFirstPageCold(benchmark::State& state) {
    useLibrary(int(state.range(0)));
    for (auto _ : state) {
        BenchStore repositories;
        repositories.service->privateManagedObjectContext();
        const auto start = std::chrono::steady_clock::now();
        const auto page = listPage(repositories, 0);
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (page.size() != 100)
            state.SkipWithError("short page");
    }
}

// The same page again on the same context.
void BM_ListFirstPageWarm(benchmark::State& state) {
    useLibrary(int(state.range(0)));
    BenchStore repositories;
    listPage(repositories, 0);
    for (auto _ : state)
        benchmark::DoNotOptimize(listPage(repositories, 0));
}

// The pages after the first, one after the other (the list's "next page"), on a warm context.
void BM_ListNextPage(benchmark::State& state) {
    useLibrary(int(state.range(0)));
    BenchStore repositories;
    listPage(repositories, 0);
    int skip = 0;
    for (auto _ : state) {
        skip = skip >= 5000 ? 100 : skip + 100;
        benchmark::DoNotOptimize(listPage(repositories, skip));
    }
}

// The first page of a search of the list (the library search over the list's fields), warm.
void BM_ListSearchFirstPage(benchmark::State& state) {
    useLibrary(int(state.range(0)));
    BenchStore repositories;
    listPage(repositories, 0);
    const QStringList searches = {u"orchard"_qs, u"über river"_qs, u"tag 7"_qs, u"silent"_qs};
    int index = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(listPage(repositories, 0, searches[index++ % searches.size()]));
}

// A search that many books match (about two in five) and one that a handful match (an author's surname).
const QStringList commonAndRareSearch = {u"orchard"_qs, u"river4711"_qs};

// The first page of the list's search for one word, warm: a common word (0) or a rare one (1).
void BM_ListSearchWordFirstPage(benchmark::State& state) {
    useLibrary(int(state.range(0)));
    BenchStore repositories;
    listPage(repositories, 0);
    const QString search = commonAndRareSearch[int(state.range(1))];
    qsizetype found = 0;
    for (auto _ : state)
        found = listPage(repositories, 0, search).size();
    state.counters["found"] = double(found);
}

// --- Plain SQLite on the same files and tables.

// A connection to a file, and statements prepared once.
class Plain {
public:
    explicit Plain(const QString& path) {
        if (sqlite3_open_v2(path.toUtf8().constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            qFatal("cannot open %s", qPrintable(path));
        sqlite3_busy_timeout(m_db, 20000);
        // The settings of the store's own connections.
        exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA temp_store=MEMORY; "
             "PRAGMA cache_size=-32000; PRAGMA mmap_size=536870912;");
    }
    ~Plain() {
        for (auto& [sql, statement] : m_statements)
            sqlite3_finalize(statement);
        sqlite3_close(m_db);
    }
    sqlite3* db() const { return m_db; }
    sqlite3_stmt* statement(const char* sql) {
        auto& statement = m_statements[sql];
        if (!statement && sqlite3_prepare_v3(m_db, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr))
            qFatal("cannot prepare %s: %s", sql, sqlite3_errmsg(m_db));
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
        return statement;
    }
    // Ends the transaction. Its statements are reset first: one left within its rows (a look-up that took
    // its first row) would hold its read open past the commit, and the log could never be started over.
    void commit() {
        for (auto& [sql, statement] : m_statements)
            sqlite3_reset(statement);
        exec("COMMIT");
    }
    void exec(const char* sql) {
        if (sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            qFatal("cannot run %s: %s", sql, sqlite3_errmsg(m_db));
    }
    void bind(sqlite3_stmt* statement, int index, const QString& text) {
        const QByteArray utf8 = text.toUtf8();
        sqlite3_bind_text(statement, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    }
    // Every column of every row is read (texts as bytes); answers the number of rows.
    static int readAll(sqlite3_stmt* statement, std::vector<qint64>* firstColumn = nullptr) {
        int rows = 0;
        size_t bytes = 0;
        while (sqlite3_step(statement) == SQLITE_ROW) {
            ++rows;
            if (firstColumn)
                firstColumn->push_back(sqlite3_column_int64(statement, 0));
            for (int c = 0; c < sqlite3_column_count(statement); ++c)
                if (sqlite3_column_type(statement, c) == SQLITE_TEXT)
                    bytes += size_t(sqlite3_column_bytes(statement, c));
        }
        benchmark::DoNotOptimize(bytes);
        return rows;
    }

private:
    sqlite3* m_db = nullptr;
    std::map<std::string, sqlite3_stmt*> m_statements;
};

QString libraryFile(int size) {
    return libraryFolder(size) + u"/library.sqlite"_qs;
}

int plainRowsAndRelated(Plain& plain, sqlite3_stmt* page);

// The keys as a JSON array, for json_each.
QByteArray jsonList(const std::vector<qint64>& keys) {
    QByteArray list = "[";
    for (qint64 key : keys)
        list += (list.size() > 1 ? "," : "") + QByteArray::number(key);
    return list + "]";
}

// One page of the library by title (ORDER BY on the state and title index, LIMIT and OFFSET): every column
// of the page's books, then their authors, categories, tags and series, as a list shows them. The index is
// named: without statistics the planner may take the index of the state and title key instead and sort.
int plainPage(Plain& plain, int skip) {
    sqlite3_stmt* page =
        plain.statement("SELECT * FROM CDBook INDEXED BY \"Z_CDBook_state_title\" WHERE state = "
                        "'BOOKSHELF' ORDER BY title, Z_PK LIMIT 100 OFFSET ?");
    sqlite3_bind_int(page, 1, skip);
    return plainRowsAndRelated(plain, page);
}

// Every row of a page's statement, then the page's authors, categories, tags and series.
int plainRowsAndRelated(Plain& plain, sqlite3_stmt* page) {
    std::vector<qint64> keys;
    const int rows = Plain::readAll(page, &keys);
    const QByteArray list = jsonList(keys);
    for (const char* sql :
         {"SELECT j.src, w.* FROM Z_CDBook_authors j JOIN CDWriter w ON w.Z_PK = j.dst WHERE j.src IN "
          "(SELECT value FROM json_each(?))",
          "SELECT j.src, c.* FROM Z_CDBook_categoryList j JOIN CDCategory c ON c.Z_PK = j.dst WHERE j.src IN "
          "(SELECT value FROM json_each(?))",
          "SELECT j.src, t.* FROM Z_CDBook_tagList j JOIN CDTag t ON t.Z_PK = j.dst WHERE j.src IN "
          "(SELECT value FROM json_each(?))",
          "SELECT b.Z_PK, s.* FROM CDBook b JOIN CDSeries s ON s.Z_PK = b.series WHERE b.Z_PK IN "
          "(SELECT value FROM json_each(?))"}) {
        sqlite3_stmt* related = plain.statement(sql);
        sqlite3_bind_text(related, 1, list.constData(), int(list.size()), SQLITE_TRANSIENT);
        Plain::readAll(related);
    }
    return rows;
}

void BM_PlainPageCold(benchmark::State& state) {
    const QString file = libraryFile(int(state.range(0)));
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        Plain plain(file);
        const int rows = plainPage(plain, 0);
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (rows != 100)
            state.SkipWithError("short page");
    }
}

void BM_PlainPageWarm(benchmark::State& state) {
    Plain plain(libraryFile(int(state.range(0))));
    plainPage(plain, 0);
    for (auto _ : state)
        benchmark::DoNotOptimize(plainPage(plain, 0));
}

void BM_PlainNextPage(benchmark::State& state) {
    Plain plain(libraryFile(int(state.range(0))));
    plainPage(plain, 0);
    int skip = 0;
    for (auto _ : state) {
        skip = skip >= 5000 ? 100 : skip + 100;
        benchmark::DoNotOptimize(plainPage(plain, skip));
    }
}

// A substring search with LIKE over one stored text per book (title, authors, tags, series, comment and
// categories, lower-cased), made once before the timing.
void BM_PlainSearch(benchmark::State& state) {
    Plain plain(libraryFile(int(state.range(0))));
    plain.exec(
        "CREATE TEMP TABLE texts AS SELECT b.Z_PK AS pk, lower(coalesce(b.title, '') || ' ' || "
        "coalesce((SELECT group_concat(coalesce(w.name, '') || ' ' || coalesce(w.surname, ''), ' ') FROM "
        "Z_CDBook_authors j JOIN CDWriter w ON w.Z_PK = j.dst WHERE j.src = b.Z_PK), '') || ' ' || "
        "coalesce((SELECT group_concat(t.name, ' ') FROM Z_CDBook_tagList j JOIN CDTag t ON t.Z_PK = "
        "j.dst WHERE j.src = b.Z_PK), '') || ' ' || coalesce((SELECT s.name FROM CDSeries s WHERE "
        "s.Z_PK = b.series), '') || ' ' || coalesce(b.personalComment, '') || ' ' || "
        "coalesce((SELECT group_concat(c.name, ' ') FROM Z_CDBook_categoryList j JOIN CDCategory c ON "
        "c.Z_PK = j.dst WHERE j.src = b.Z_PK), '')) AS text FROM CDBook b");
    int found = 0;
    for (auto _ : state) {
        sqlite3_stmt* search = plain.statement("SELECT pk FROM temp.texts WHERE text LIKE '%orchard%'");
        found = Plain::readAll(search);
    }
    state.counters["found"] = found;
}

// The first page of a search for one word, as the same search text answers it: for the common word the
// books in title order (the state and title key index) whose search text holds it, until the page is full;
// for the rare word the matches of the full-text index, ordered. Then the page's related records.
void BM_PlainSearchWordFirstPage(benchmark::State& state) {
    Plain plain(libraryFile(int(state.range(0))));
    const bool common = state.range(1) == 0;
    const QByteArray word = commonAndRareSearch[int(state.range(1))].toUtf8();
    const QByteArray phrase = "\"" + word + "\"";
    int found = 0;
    for (auto _ : state) {
        sqlite3_stmt* page =
            common ? plain.statement(
                         "SELECT * FROM CDBook WHERE state = 'BOOKSHELF' AND instr(Z_SEARCHTEXT, ?) > 0 "
                         "ORDER BY Z_TITLEKEY, Z_PK LIMIT 100")
                   : plain.statement(
                         "SELECT * FROM CDBook WHERE state = 'BOOKSHELF' AND Z_PK IN (SELECT rowid FROM "
                         "Z_BOOKSEARCH WHERE Z_BOOKSEARCH MATCH ?) ORDER BY Z_TITLEKEY, Z_PK LIMIT 100");
        const QByteArray& bound = common ? word : phrase;
        sqlite3_bind_text(page, 1, bound.constData(), int(bound.size()), SQLITE_TRANSIENT);
        found = plainRowsAndRelated(plain, page);
    }
    state.counters["found"] = found;
}

// What a transaction that keeps the list index writes besides the rows, as the store writes it: the new
// books' search texts logged for the full-text index (and the check for ids that several books share), the
// log carried over into the full-text index once it holds a batch, the history row of the transaction
// (its changed keys) and the index's token. `keys` are the keys of the books the transaction inserted.
void plainIndexUpkeep(Plain& plain, const std::vector<qint64>& keys,
                      const std::vector<platform::HistoryChange>& history) {
    if (!keys.empty()) {
        const QByteArray list = jsonList(keys);
        static const std::vector<QByteArray> upkeep = BookIndex().insertedStatements();
        for (const QByteArray& sql : upkeep) {
            sqlite3_stmt* statement = plain.statement(sql.constData());
            sqlite3_bind_text(statement, 1, list.constData(), int(list.size()), SQLITE_TRANSIENT);
            sqlite3_step(statement);
        }
    }
    const QByteArray changes = platform::PersistentHistory::encode(history);
    sqlite3_stmt* appended =
        plain.statement("INSERT INTO Z_HISTORY (author, timestamp, changes) VALUES ('plain', ?, ?)");
    sqlite3_bind_int64(appended, 1, platform::Clock::now().toMSecsSinceEpoch());
    sqlite3_bind_blob(appended, 2, changes.constData(), int(changes.size()), SQLITE_TRANSIENT);
    sqlite3_step(appended);
    const qint64 token = sqlite3_last_insert_rowid(plain.db());
    for (const char* sql :
         {"INSERT INTO Z_BOOKSEARCH (Z_BOOKSEARCH, rowid, Z_SEARCHTEXT) SELECT CASE WHEN removed THEN "
          "'delete' "
          "END, book, text FROM Z_BOOKSEARCH_LOG WHERE (SELECT count(*) FROM Z_BOOKSEARCH_LOG) >= 256 ORDER "
          "BY "
          "seq",
          "DELETE FROM Z_BOOKSEARCH_LOG WHERE (SELECT count(*) FROM Z_BOOKSEARCH_LOG) >= 256"})
        sqlite3_step(plain.statement(sql));
    // The index stays current with this transaction, as the store's own saves keep it.
    sqlite3_stmt* kept = plain.statement(
        "UPDATE Z_METADATA SET value = ?1 WHERE key = 'CDBook.listIndex.token' AND value = ?2");
    const QByteArray now = QByteArray::number(token), before = QByteArray::number(token - 1);
    sqlite3_bind_text(kept, 1, now.constData(), int(now.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(kept, 2, before.constData(), int(before.size()), SQLITE_TRANSIENT);
    sqlite3_step(kept);
}

// A book's stored search text as the list index keeps it: its title, authors (name first and surname
// first), tags, series, comment and categories, each lower-cased, between separators.
QString plainSearchText(const QStringList& parts) {
    QStringList texts;
    for (const QString& part : parts)
        if (!part.isEmpty())
            texts.append(part.toLower());
    return texts.join(QChar(u'\x1f'));
}

// 10,000 books into an empty store's tables (made by the store), as the repository writes them: each
// book's identity looked up by its five identifiers, its tag, author (by id, then by name), category (the
// same) and series looked up, made when missing and written where the book names them differently (the
// generated books give an id different names), the book row with the list index's sort keys and search
// text, and its links; a transaction per 256 books, which also logs the new search texts for the full-text
// index (carried over once a batch is logged), and writes its history row and the index's token.
void BM_PlainBulkInsert10k(benchmark::State& state) {
    const QList<Book> books = importBooks(10000);
    int run = 0;
    for (auto _ : state) {
        const QString folder = QDir::tempPath() + u"/shelvara-store-bench/plain-import-%1"_qs.arg(run++);
        QDir(folder).removeRecursively();
        qputenv("SHELVARA_GROUP_CONTAINER", folder.toUtf8());
        { BenchStore repositories; } // the store's file and tables
        Plain plain(folder + u"/library.sqlite"_qs);
        const auto start = std::chrono::steady_clock::now();
        // A related record by id, else (authors and categories) by name: a record found is written with the
        // value's id and names where they differ, and a changed name leaves the search texts of its books
        // to be redone (marked stale), as the store's own write of the record does. Made when missing.
        struct Kind {
            const char* entity;
            const char* byId;   // SELECT Z_PK, id, name[, surname] ... WHERE id = ?
            const char* byName; // the same WHERE name = ? [AND surname = ?], or none
            const char* insert; // (id, name[, surname])
            const char* write;  // SET id = ?, name = ?[, surname = ?] WHERE Z_PK = ?
        };
        const auto text = [](sqlite3_stmt* statement, int column) {
            return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, column)));
        };
        const auto record = [&](const Kind& kind, const QString& id, const QString& name,
                                const std::optional<QString>& surname) -> qint64 {
            const int parts = surname ? 3 : 2;
            sqlite3_stmt* found = plain.statement(kind.byId);
            plain.bind(found, 1, id);
            bool known = sqlite3_step(found) == SQLITE_ROW;
            if (!known && kind.byName) {
                found = plain.statement(kind.byName);
                plain.bind(found, 1, name);
                if (surname)
                    plain.bind(found, 2, *surname);
                known = sqlite3_step(found) == SQLITE_ROW;
            }
            if (known) {
                const qint64 key = sqlite3_column_int64(found, 0);
                const bool renamed = text(found, 2) != name || (surname && text(found, 3) != *surname);
                if (renamed || text(found, 1) != id) {
                    sqlite3_stmt* write = plain.statement(kind.write);
                    plain.bind(write, 1, id);
                    plain.bind(write, 2, name);
                    if (surname)
                        plain.bind(write, 3, *surname);
                    sqlite3_bind_int64(write, parts + 1, key);
                    sqlite3_step(write);
                }
                if (renamed) {
                    sqlite3_stmt* stale = plain.statement("INSERT OR IGNORE INTO Z_DERIVEDSTALE (name, "
                                                          "entity, key) VALUES ('CDBook.listIndex', ?, ?)");
                    sqlite3_bind_text(stale, 1, kind.entity, -1, SQLITE_STATIC);
                    sqlite3_bind_int64(stale, 2, key);
                    sqlite3_step(stale);
                }
                return key;
            }
            sqlite3_stmt* insert = plain.statement(kind.insert);
            plain.bind(insert, 1, id);
            plain.bind(insert, 2, name);
            if (surname)
                plain.bind(insert, 3, *surname);
            sqlite3_step(insert);
            return qint64(sqlite3_last_insert_rowid(plain.db()));
        };
        const Kind tags{"CDTag", "SELECT Z_PK, id, name FROM CDTag WHERE id = ?", nullptr,
                        "INSERT INTO CDTag (id, name) VALUES (?, ?)",
                        "UPDATE CDTag SET id = ?, name = ? WHERE Z_PK = ?"};
        const Kind writers{"CDWriter", "SELECT Z_PK, id, name, surname FROM CDWriter WHERE id = ?",
                           "SELECT Z_PK, id, name, surname FROM CDWriter WHERE name = ? AND surname = ?",
                           "INSERT INTO CDWriter (id, name, surname) VALUES (?, ?, ?)",
                           "UPDATE CDWriter SET id = ?, name = ?, surname = ? WHERE Z_PK = ?"};
        const Kind categories{"CDCategory", "SELECT Z_PK, id, name FROM CDCategory WHERE id = ?",
                              "SELECT Z_PK, id, name FROM CDCategory WHERE name = ?",
                              "INSERT INTO CDCategory (id, name) VALUES (?, ?)",
                              "UPDATE CDCategory SET id = ?, name = ? WHERE Z_PK = ?"};
        const Kind series{"CDSeries", "SELECT Z_PK, id, name FROM CDSeries WHERE id = ?", nullptr,
                          "INSERT INTO CDSeries (id, name) VALUES (?, ?)",
                          "UPDATE CDSeries SET id = ?, name = ? WHERE Z_PK = ?"};
        const auto link = [&](const char* sql, qint64 book, qint64 other) {
            sqlite3_stmt* statement = plain.statement(sql);
            sqlite3_bind_int64(statement, 1, book);
            sqlite3_bind_int64(statement, 2, other);
            sqlite3_step(statement);
        };
        const auto bindKey = [&](sqlite3_stmt* statement, int index, const QString& text) {
            const QByteArray key = text.toLower().toUtf8();
            sqlite3_bind_blob(statement, index, key.constData(), int(key.size()), SQLITE_TRANSIENT);
        };
        const qint64 now = platform::Clock::now().toMSecsSinceEpoch();
        std::vector<qint64> inserted;
        // The books, and the tags, authors, categories and series whose lists of books changed.
        std::map<QString, std::vector<qint64>> linked;
        const auto upkeep = [&] {
            std::vector<platform::HistoryChange> history{
                {u"CDBook"_qs, platform::HistoryChange::inserted, inserted}};
            for (auto& [entity, keys] : linked)
                history.push_back({entity, platform::HistoryChange::updated, std::move(keys)});
            plainIndexUpkeep(plain, inserted, history);
            inserted.clear();
            linked.clear();
        };
        plain.exec("BEGIN IMMEDIATE");
        for (qsizetype i = 0; i < books.size(); ++i) {
            const Book& book = books[i];
            sqlite3_stmt* identity = plain.statement(
                "SELECT Z_PK FROM CDBook WHERE id = ?1 OR isbn10 = ?1 OR isbn13 = ?1 OR googleId = ?1 OR "
                "goodreadsId = ?1");
            plain.bind(identity, 1, book.id);
            if (sqlite3_step(identity) == SQLITE_ROW)
                continue;
            const Tag& tag = book.tagList.first();
            const qint64 tagKey = record(tags, tag.id(), tag.name(), {});
            const Author& author = book.authorList.first();
            const QString name = author.name().value_or(QString());
            const QString surname = author.surname().value_or(QString());
            const qint64 writerKey = record(writers, author.id(), name, surname);
            const Category& category = book.categoryList.first();
            const qint64 categoryKey = record(categories, category.id(), category.name(), {});
            const qint64 seriesKey =
                book.series ? record(series, book.series->id(), book.series->name(), {}) : 0;
            sqlite3_stmt* insert = plain.statement(
                "INSERT INTO CDBook (createdAt, updatedAt, id, state, title, bookDescription, averageRating, "
                "pageCount, read, readStatus, quoteList, series, Z_TITLEKEY, Z_AUTHORKEY, Z_SERIESKEY, "
                "Z_CREATEDKEY, Z_RATINGKEY, Z_KEYFLAGS, Z_SEARCHTEXT) VALUES (?, ?, ?, 'BOOKSHELF', ?, ?, 0, "
                "?, "
                "0, 'to-read', '[]', ?, ?, ?, ?, ?, 0.0, 0, ?)");
            sqlite3_bind_int64(insert, 1, book.createdAt().toMSecsSinceEpoch());
            sqlite3_bind_int64(insert, 2, now);
            plain.bind(insert, 3, book.id);
            plain.bind(insert, 4, *book.title);
            plain.bind(insert, 5, *book.description);
            sqlite3_bind_int64(insert, 6, book.pageCount.value_or(0));
            if (seriesKey)
                sqlite3_bind_int64(insert, 7, seriesKey);
            bindKey(insert, 8, *book.title);
            bindKey(insert, 9, surname + u' ' + name);
            if (book.series)
                bindKey(insert, 10, book.series->name());
            sqlite3_bind_int64(insert, 11, book.createdAt().toMSecsSinceEpoch());
            plain.bind(
                insert, 12,
                plainSearchText({*book.title, name + u' ' + surname, surname + u", "_qs + name, tag.name(),
                                 book.series ? book.series->name() : QString(), category.name()}));
            sqlite3_step(insert);
            const qint64 bookKey = sqlite3_last_insert_rowid(plain.db());
            inserted.push_back(bookKey);
            linked[u"CDTag"_qs].push_back(tagKey);
            linked[u"CDWriter"_qs].push_back(writerKey);
            linked[u"CDCategory"_qs].push_back(categoryKey);
            if (seriesKey)
                linked[u"CDSeries"_qs].push_back(seriesKey);
            link("INSERT OR IGNORE INTO Z_CDBook_tagList (src, dst) VALUES (?, ?)", bookKey, tagKey);
            link("INSERT OR IGNORE INTO Z_CDBook_authors (src, dst) VALUES (?, ?)", bookKey, writerKey);
            link("INSERT OR IGNORE INTO Z_CDBook_categoryList (src, dst) VALUES (?, ?)", bookKey,
                 categoryKey);
            if ((i + 1) % 256 == 0) {
                upkeep();
                plain.commit();
                plain.exec("BEGIN IMMEDIATE");
            }
        }
        upkeep();
        plain.commit();
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        sqlite3_stmt* count = plain.statement("SELECT count(*) FROM CDBook");
        if (sqlite3_step(count) != SQLITE_ROW || sqlite3_column_int(count, 0) != 10000)
            state.SkipWithError("not every book was stored");
    }
}

// One edited book written back (its comment, update time, tag and search text), in one transaction, as
// the repository writes it: the book found by its five identifiers, its author, category and series
// looked up by id as the edited book carries them, the copies sharing its id looked for, the row and the
// tag link written; the changed search text is logged by the store's trigger and carried over into the
// full-text index once a batch is logged; the history row and the index's token. With onWorker 1 each
// write runs on a thread of its own and is answered through a promise, behind the hand-off the store's
// asynchronous write pays.
void BM_PlainUpdateOneBook(benchmark::State& state) {
    Plain plain(libraryFile(int(state.range(0))));
    const QString id = u"B0000042"_qs;
    // The book's texts as the edited value carries them.
    sqlite3_stmt* read = plain.statement(
        "SELECT b.title, w.id, w.name, w.surname, c.id, c.name, s.id, s.name FROM CDBook b LEFT JOIN "
        "Z_CDBook_authors ja ON ja.src = b.Z_PK LEFT JOIN CDWriter w ON w.Z_PK = ja.dst LEFT JOIN "
        "Z_CDBook_categoryList jc ON jc.src = b.Z_PK LEFT JOIN CDCategory c ON c.Z_PK = jc.dst LEFT JOIN "
        "CDSeries s ON s.Z_PK = b.series WHERE b.id = ? LIMIT 1");
    plain.bind(read, 1, id);
    sqlite3_step(read);
    const auto column = [&](int c) {
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(read, c)));
    };
    const QString title = column(0), writerId = column(1), name = column(2), surname = column(3),
                  categoryId = column(4), categoryName = column(5), seriesId = column(6),
                  seriesName = column(7);
    sqlite3_reset(
        read); // a statement left stepping would hold its read open and keep the log from being reset
    int round = 0;
    const auto write = [&] {
        ++round;
        plain.exec("BEGIN IMMEDIATE");
        sqlite3_stmt* book = plain.statement(
            "SELECT Z_PK FROM CDBook WHERE id = ?1 OR isbn10 = ?1 OR isbn13 = ?1 OR googleId = ?1 OR "
            "goodreadsId = ?1 LIMIT 1");
        plain.bind(book, 1, id);
        sqlite3_step(book);
        const qint64 key = sqlite3_column_int64(book, 0);
        for (const auto& [sql, recordId] : {std::pair{"SELECT Z_PK FROM CDWriter WHERE id = ?", writerId},
                                            std::pair{"SELECT Z_PK FROM CDCategory WHERE id = ?", categoryId},
                                            std::pair{"SELECT Z_PK FROM CDSeries WHERE id = ?", seriesId}}) {
            sqlite3_stmt* lookup = plain.statement(sql);
            plain.bind(lookup, 1, recordId);
            sqlite3_step(lookup);
        }
        sqlite3_stmt* copies = plain.statement("SELECT Z_PK FROM CDBook WHERE id = ?");
        plain.bind(copies, 1, id);
        while (sqlite3_step(copies) == SQLITE_ROW) {
        }
        const QString comment = u"note %1"_qs.arg(round);
        const QString tagName = u"tag %1"_qs.arg(round % 30);
        sqlite3_stmt* update = plain.statement(
            "UPDATE CDBook SET personalComment = ?, updatedAt = ?, Z_SEARCHTEXT = ? WHERE Z_PK = ?");
        plain.bind(update, 1, comment);
        sqlite3_bind_int64(update, 2, platform::Clock::now().toMSecsSinceEpoch());
        plain.bind(update, 3,
                   plainSearchText({title, name + u' ' + surname, surname + u", "_qs + name, tagName,
                                    seriesName, comment, categoryName}));
        sqlite3_bind_int64(update, 4, key);
        sqlite3_step(update);
        sqlite3_stmt* unlink = plain.statement("DELETE FROM Z_CDBook_tagList WHERE src = ?");
        sqlite3_bind_int64(unlink, 1, key);
        sqlite3_step(unlink);
        sqlite3_stmt* tag = plain.statement("SELECT Z_PK FROM CDTag WHERE id = ?");
        plain.bind(tag, 1, u"T%1"_qs.arg(round % 30));
        sqlite3_step(tag);
        const qint64 tagKey = sqlite3_column_int64(tag, 0);
        sqlite3_stmt* link =
            plain.statement("INSERT OR IGNORE INTO Z_CDBook_tagList (src, dst) VALUES (?, ?)");
        sqlite3_bind_int64(link, 1, key);
        sqlite3_bind_int64(link, 2, tagKey);
        sqlite3_step(link);
        plainIndexUpkeep(plain, {},
                         {{u"CDBook"_qs, platform::HistoryChange::updated, {key}},
                          {u"CDTag"_qs, platform::HistoryChange::updated, {tagKey}}});
        plain.commit();
    };
    std::optional<PlainWorker> worker;
    if (state.range(1) == 1)
        worker.emplace();
    for (auto _ : state) {
        if (worker)
            worker->run(write);
        else
            write();
    }
}

// The check of the whole file (StoreIntegrityCheck, as the idle check and the import run it) on the library
// of 100,000 books that the program's start is measured on: every table with its indexes, then the owners of
// every page. Beside it, in the same run, that last pass alone (SQLite's quick check on a connection set up
// as the check's own: read-only, not mapped, a small cache): what it adds to the check. Both read a file the
// system holds in memory after the first round.
void BM_WholeFileCheck(benchmark::State& state) {
    const QString path = BenchLibrary::wholeLibrary() + u"/library.sqlite"_qs;
    for (auto _ : state)
        if (platform::StoreIntegrityCheck(path).run() != platform::StoreIntegrityCheck::Outcome::sound)
            state.SkipWithError("the library did not pass");
}

void BM_WholeFilePagesPass(benchmark::State& state) {
    const QString path = BenchLibrary::wholeLibrary() + u"/library.sqlite"_qs;
    for (auto _ : state) {
        auto connection = platform::SqliteConnection::openReadOnly(path);
        if (!connection || !(*connection)->exec("PRAGMA mmap_size=0; PRAGMA cache_size=-2048;")) {
            state.SkipWithError("cannot open the library");
            return;
        }
        auto check = (*connection)->prepare("PRAGMA quick_check");
        if (!check || !check->step().value_or(false) || check->text(0) != u"ok")
            state.SkipWithError("the library did not pass");
    }
}

} // namespace

BENCHMARK(BM_WholeFileCheck)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WholeFilePagesPass)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstPageCold)
    ->Arg(10000)
    ->Arg(100000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK(BM_FirstPageWarm)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstPageTitleRuleWarm)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchAllBooks)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BulkInsert10k)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_BulkInsertIntoLibrary)
    ->Arg(100000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_UpdateOneBook)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UpdateLastBook)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FetchBookByIdentifier)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StoredCopiesOfResults)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListFirstPageCold)
    ->Arg(10000)
    ->Arg(100000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK(BM_ListFirstPageWarm)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListNextPage)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListSearchFirstPage)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListSearchWordFirstPage)->Args({100000, 0})->Args({100000, 1})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainPageCold)
    ->Arg(10000)
    ->Arg(100000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK(BM_PlainPageWarm)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainNextPage)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainSearch)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainSearchWordFirstPage)->Args({100000, 0})->Args({100000, 1})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainBulkInsert10k)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PlainUpdateOneBook)
    ->ArgNames({"", "onWorker"})
    ->ArgsProduct({{10000, 100000}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
