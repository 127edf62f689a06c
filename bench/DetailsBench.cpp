// A book's details on a library of 100,000 books: the series strip (the other books of the book's series,
// as their covers show them, from the presenter's request to the book service to its answer, through the
// real store) beside plain SQLite reading the same values of the same books in the same order from the
// same file through the series index; and the resident memory of this process before one
// book's strip is read, while its books are held and after they are let go (and after the strips of the
// timed runs).
//
// Run: build/bench/DetailsBench  (shares the library of AppStartBench under $TMPDIR/shelvara-app-bench).

#include "bench/BenchLibrary.h"
#include "bench/BenchStore.h"
#include "bench/PlainWorker.h"
#include "kit/services/BookService.h"
#include "platform/store/SqliteConnection.h"

#include <QCoreApplication>
#include <QFile>
#include <atomic>
#include <benchmark/benchmark.h>
#include <future>
#include <optional>
#include <sqlite3.h>

using namespace shelvara;

namespace {

// Books of series spread over the library, with their series.
struct SeriesBook {
    QString id;
    QString seriesId;
};

std::vector<SeriesBook> booksInSeries(const QString& library) {
    std::vector<SeriesBook> books;
    auto connection = platform::SqliteConnection::openReadOnly(library + u"/library.sqlite"_qs);
    if (!connection)
        return books;
    auto found = (*connection)
                     ->prepare("SELECT b.id, s.id FROM CDBook b JOIN CDSeries s ON s.Z_PK = b.series "
                               "WHERE b.Z_PK % 997 = 0 ORDER BY b.Z_PK LIMIT 50");
    while (found && found->step().value_or(false))
        books.push_back({found->text(0), found->text(1)});
    return books;
}

Book bookOf(const SeriesBook& entry) {
    Book book(std::optional<QString>(entry.id), nullptr);
    book.series = Series(entry.seriesId, u"A series"_qs);
    return book;
}

QList<Book> strip(BookService& service, const Book& book) {
    std::promise<QList<Book>> answer;
    service.relatedSeriesBooks(book, [&answer](platform::Result<QList<Book>> books) {
        answer.set_value(books ? *books : QList<Book>());
    });
    return answer.get_future().get();
}

void BM_SeriesStrip(benchmark::State& state) {
    const QString library = BenchLibrary::wholeLibrary();
    const auto books = booksInSeries(library);
    if (books.empty()) {
        state.SkipWithError("no book of a series");
        return;
    }
    qputenv("SHELVARA_GROUP_CONTAINER", library.toUtf8());
    BenchStore store;
    auto service = std::make_shared<BookService>(store.books, nullptr, nullptr, nullptr);
    // The store open, and the first page of the library read as the list shows it.
    const double before = [&] {
        std::promise<void> listed;
        store.books->fetch(BookListRequest().page(100),
                           [&listed](platform::Result<QList<Book>>) { listed.set_value(); });
        listed.get_future().get();
        return BenchLibrary::residentMiB();
    }();
    const double beforeAllocated = BenchLibrary::residentMiB(0, "RssAnon:");
    // One book's details: its strip read and held, then let go.
    double held = 0;
    double heldAllocated = 0;
    {
        const QList<Book> kept = strip(*service, bookOf(books.front()));
        held = BenchLibrary::residentMiB();
        heldAllocated = BenchLibrary::residentMiB(0, "RssAnon:");
    }
    const double after = BenchLibrary::residentMiB();
    const double afterAllocated = BenchLibrary::residentMiB(0, "RssAnon:");
    qsizetype shown = 0;
    size_t next = 0;
    for (auto _ : state)
        shown += strip(*service, bookOf(books[next++ % books.size()])).size();
    state.counters["books"] = double(shown) / double(state.iterations());
    state.counters["rss_before_MiB"] = before;
    state.counters["rss_open_MiB"] = held;
    state.counters["rss_after_MiB"] = after;
    // Of which allocated (the rest is mostly pages of the store's file, mapped: reading a few books' rows
    // maps the pages around each as well).
    state.counters["anon_before_MiB"] = beforeAllocated;
    state.counters["anon_open_MiB"] = heldAllocated;
    state.counters["anon_after_MiB"] = afterAllocated;
    // After the strips of 50 books of other series.
    state.counters["rss_end_MiB"] = BenchLibrary::residentMiB();
}
BENCHMARK(BM_SeriesStrip)->Unit(benchmark::kMillisecond);

// The baseline: the same books' values a cover shows (identifier, title, kept cover, thumbnail address),
// in the store's order, with plain SQLite through the series index and a statement kept for reuse. With
// the argument 1 each strip is read on a thread of its own and answered through a promise, as the store's
// queue answers: the same work behind the hand-off the store's asynchronous read pays (on a quiet machine
// waking the waiting caller alone costs more than the read).
void BM_PlainSqliteSeriesStrip(benchmark::State& state) {
    const QString library = BenchLibrary::wholeLibrary();
    const auto books = booksInSeries(library);
    auto connection = platform::SqliteConnection::openReadOnly(library + u"/library.sqlite"_qs);
    if (books.empty() || !connection) {
        state.SkipWithError("no book of a series");
        return;
    }
    const auto read = [&connection](const SeriesBook& book) {
        auto rows =
            (*connection)
                ->prepare("SELECT id, title, localImage, thumbnailRemoteImageUrl FROM CDBook WHERE "
                          "series IN (SELECT Z_PK FROM CDSeries WHERE id = ?) AND id IS NOT ? ORDER BY Z_PK");
        rows->bind(1, book.seriesId);
        rows->bind(2, book.id);
        QList<Book> strip;
        while (rows->step().value_or(false)) {
            sqlite3_stmt* row = rows->handle();
            const auto text = [row](int column) {
                return sqlite3_column_type(row, column) == SQLITE_NULL
                           ? std::nullopt
                           : std::optional<QString>(QString::fromUtf8(
                                 reinterpret_cast<const char*>(sqlite3_column_text(row, column)),
                                 sqlite3_column_bytes(row, column)));
            };
            std::optional<QByteArray> image;
            if (sqlite3_column_type(row, 2) != SQLITE_NULL)
                image = QByteArray(static_cast<const char*>(sqlite3_column_blob(row, 2)),
                                   sqlite3_column_bytes(row, 2));
            strip.append(Book::cover(*text(0), text(1), image, text(3), nullptr));
        }
        return strip;
    };
    std::optional<PlainWorker> worker;
    if (state.range(0) == 1)
        worker.emplace();
    size_t next = 0;
    qint64 shown = 0;
    for (auto _ : state) {
        const SeriesBook& book = books[next++ % books.size()];
        QList<Book> strip;
        if (worker)
            worker->run([&] { strip = read(book); });
        else
            strip = read(book);
        shown += strip.size();
    }
    state.counters["books"] = double(shown) / double(state.iterations());
}
BENCHMARK(BM_PlainSqliteSeriesStrip)->ArgName("onWorker")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
