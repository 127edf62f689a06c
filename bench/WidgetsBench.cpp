// The widgets' lookups on a library of 100,000 books: one timeline of the progress widget (the most
// recently updated book, or the one chosen by ISBN-13, with its newest reading record) and of the quote
// widget, from the provider the board keeps for its widget kind, and from a new provider (whose book
// repository first reads which records share an identifier, as a kept one does again after a store
// change); the store query for the latest book alone; against plain SQLite reading the same book from the
// same file; and the drawing of one tile.
//
// Run: build/bench/WidgetsBench  (the library is made once under $TMPDIR/shelvara-widgets-bench and kept).

#include "bench/BenchLibrary.h"
#include "bench/BenchStore.h"
#include "kit/persistence/CDBook.h"
#include "platform/core/Clock.h"
#include "widgets/BookProgressWidget.h"
#include "widgets/BookQuoteWidget.h"
#include "widgets/WidgetBookQuery.h"
#include "widgets/WidgetRenderer.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QThread>
#include <atomic>
#include <future>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

using namespace shelvara;

namespace {

constexpr int librarySize = 100000;

// A library of 100,000 books (ISBN-13, page count, status, two quotes each), written once and kept.
QString libraryFolder() {
    return BenchLibrary(u"shelvara-widgets-bench"_qs, librarySize).make([](BenchLibrary& library) {
        const QDateTime now = platform::Clock::now();
        for (int i = 0; i < librarySize; ++i) {
            auto book = std::static_pointer_cast<CDBook>(library.insert(CDBook::entityName));
            book->setId(u"B%1"_qs.arg(i, 7, 10, QLatin1Char('0')));
            book->setIsbn13(u"978%1"_qs.arg(i, 10, 10, QLatin1Char('0')));
            book->setTitle(u"Volume %1 of the chronicles"_qs.arg(i));
            book->setCreatedAt(now.addSecs(-i));
            book->setUpdatedAt(now.addSecs(-i));
            book->setBookState(i % 5 == 0 ? BookState::wishlist : BookState::library);
            book->setBookReadStatus(ReadStatus(i % 3));
            book->setPageCount(100 + i % 400);
            book->setQuoteList(QStringList{u"A line worth keeping from book %1."_qs.arg(i), u"Another line."_qs});
            library.saveAfter(i);
        }
    });
}

bool runUntil(const std::function<bool()>& condition) {
    for (int round = 0; round < 200000 && !condition(); ++round) {
        QCoreApplication::processEvents();
        QThread::usleep(50);
    }
    return condition();
}

// One timeline, from the kept provider (arg 0) or from a new one (arg 1).
void timelineOf(benchmark::State& state, WidgetDescription& widget, const BookSelectionIntent& configuration) {
    qputenv("SHELVARA_GROUP_CONTAINER", libraryFolder().toUtf8());
    auto kept = widget.makeProvider();
    for (auto _ : state) {
        auto provider = state.range(0) == 1 ? widget.makeProvider() : kept;
        std::atomic<bool> done{false};
        provider->getTimeline(configuration, [&done](WidgetTimeline) { done = true; });
        if (!runUntil([&] { return done.load(); }))
            state.SkipWithError("the timeline never came");
    }
}

BookSelectionIntent choosing(const QString& identifier) {
    BookSelectionIntent configuration;
    configuration.book = INBookIdentifier(identifier, QString());
    return configuration;
}

void BM_ProgressTimelineLatestBook(benchmark::State& state) {
    BookProgressWidget widget;
    timelineOf(state, widget, {});
}
BENCHMARK(BM_ProgressTimelineLatestBook)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_ProgressTimelineChosenByIsbn(benchmark::State& state) {
    BookProgressWidget widget;
    timelineOf(state, widget, choosing(u"9780000050000"_qs));
}
BENCHMARK(BM_ProgressTimelineChosenByIsbn)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_QuoteTimelineLatestBook(benchmark::State& state) {
    BookQuoteWidget widget;
    timelineOf(state, widget, {});
}
BENCHMARK(BM_QuoteTimelineLatestBook)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The widgets' store query alone (WidgetBookQuery, as both providers run it) for the most recently updated
// book, answered on the store's queue: what the timelines above add to it is the thumbnail, the reading
// record and the turns of this thread's event loop.
void BM_LatestBookQuery(benchmark::State& state) {
    qputenv("SHELVARA_GROUP_CONTAINER", libraryFolder().toUtf8());
    BenchStore store;
    for (auto _ : state) {
        std::promise<bool> found;
        WidgetBookQuery::fetch(store.books, {}, [&found](std::optional<Book> book) {
            found.set_value(book.has_value());
        });
        if (!found.get_future().get())
            state.SkipWithError("no latest book");
    }
}
BENCHMARK(BM_LatestBookQuery)->Unit(benchmark::kMillisecond);

// The baseline: the same book read with plain SQLite from the same file (all its columns).
void plainLookup(benchmark::State& state, const char* sql, const QByteArray& identifier) {
    const QByteArray path = (libraryFolder() + u"/library.sqlite"_qs).toUtf8();
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    for (auto _ : state) {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
        for (int index = 1; index <= sqlite3_bind_parameter_count(statement); ++index)
            sqlite3_bind_text(statement, index, identifier.constData(), int(identifier.size()), SQLITE_STATIC);
        int columns = 0;
        while (sqlite3_step(statement) == SQLITE_ROW)
            columns += sqlite3_column_count(statement);
        benchmark::DoNotOptimize(columns);
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
}

void BM_PlainSqliteLatestBook(benchmark::State& state) {
    plainLookup(state, "SELECT * FROM CDBook ORDER BY updatedAt DESC LIMIT 1", {});
}
BENCHMARK(BM_PlainSqliteLatestBook)->Unit(benchmark::kMillisecond);

void BM_PlainSqliteChosenByIsbn(benchmark::State& state) {
    plainLookup(state,
                "SELECT * FROM CDBook WHERE id = ?1 OR isbn10 = ?1 OR isbn13 = ?1 OR googleId = ?1 OR "
                "goodreadsId = ?1 ORDER BY updatedAt DESC LIMIT 1",
                "9780000050000");
}
BENCHMARK(BM_PlainSqliteChosenByIsbn)->Unit(benchmark::kMillisecond);

// Drawing one medium progress tile at twice its size, as --render does.
void BM_DrawProgressTile(benchmark::State& state) {
    BookViewModel book;
    book.id = u"B1"_qs;
    book.title = u"The Left Hand of Darkness"_qs;
    book.authors = u"Ursula K. Le Guin"_qs;
    book.state = BookState::library;
    book.readStatus = ReadStatus::reading;
    book.pages = 304;
    book.readPages = 120;
    book.rating = 4.5;
    const WidgetEntry entry = BookProgressEntry{QDateTime(), book, std::nullopt};
    for (auto _ : state)
        benchmark::DoNotOptimize(WidgetRenderer::render(entry, WidgetFamily::systemMedium, 2));
}
BENCHMARK(BM_DrawProgressTile)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
