// Speed of the Quotes tab on libraries of 10,000 and 100,000 books of which one in a hundred holds three
// quotes, with the real store, book service and presenter: from attaching the screen until its sections
// have reached it, and the longest time the GUI thread was held up meanwhile. Every other book was written
// by the application, so its quote list is stored, empty. The baseline reads the quote lists of the books
// that have quotes with plain SQLite from the same file.
//
// Run: build/bench/QuotesBench  (the libraries are made once under $TMPDIR/shelvara-quotes-bench and
// reused).

#include "app/quotes/QuoteListPresenter.h"
#include "bench/BenchLibrary.h"
#include "bench/BenchStore.h"
#include "kit/persistence/CDBook.h"
#include "kit/persistence/CoreDataProgressRepository.h"
#include "kit/services/BookService.h"
#include "kit/services/HapticFeedbackService.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTimeZone>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

using namespace shelvara;

namespace {

constexpr int quotedEvery = 100;

QString libraryFolder(int size) {
    return BenchLibrary(u"shelvara-quotes-bench"_qs, size).make([](BenchLibrary& library) {
        const auto writers = library.addWriters(library.size() / 5, nullptr);
        const QDateTime created(QDate(2024, 1, 1), QTime(12, 0), QTimeZone::utc());
        for (int i = 0; i < library.size(); ++i) {
            auto book = std::static_pointer_cast<CDBook>(library.insert(CDBook::entityName));
            book->setId(u"B%1"_qs.arg(i, 7, 10, QLatin1Char('0')));
            book->setCreatedAt(created);
            book->setUpdatedAt(created);
            book->setBookState(BookState::library);
            book->setBookReadStatus(ReadStatus::toRead);
            book->setTitle(u"Book %1"_qs.arg(i));
            book->addAuthorsObject(writers[size_t(i) % writers.size()]);
            if (i % quotedEvery == 0)
                book->setQuoteList(QStringList{u"A first line worth keeping from book %1."_qs.arg(i),
                                               u"A second one, a little longer, as quotes tend to be."_qs,
                                               u"And a third."_qs});
            else
                book->setQuoteList(QStringList());
            library.saveAfter(i);
        }
    });
}

class SectionsView : public QuoteListViewProtocol {
public:
    int reloads = 0;
    qsizetype quotes = 0;
    bool isVisible() const override { return true; }
    void tearDown() override {}
    void reloadQuotes(const QList<QuoteSectionViewModel>& sections) override {
        ++reloads;
        quotes = 0;
        for (const auto& section : sections)
            quotes += section.items.size();
    }
    void setPlaceholder(const std::optional<QImage>&, const std::optional<QString>&) override {}
};

class NoFlow : public QuoteListing {
public:
    void showQuote(const std::optional<Quote>&, const std::shared_ptr<QuoteCoordinatorDelegate>&) override {}
};

// The store with the book service the Quotes tab reads through.
struct OpenStore : BenchStore {
    std::shared_ptr<BookService> bookService =
        std::make_shared<BookService>(books, std::make_shared<CoreDataProgressRepository>(service), nullptr, nullptr,
                                      UserCalendar());
};

void BM_OpenQuotesTab(benchmark::State& state) {
    const int size = int(state.range(0));
    qputenv("SHELVARA_GROUP_CONTAINER", libraryFolder(size).toUtf8());
    OpenStore store;
    platform::NotificationCenter center;
    auto flow = std::make_shared<NoFlow>();
    qint64 longestStall = 0;
    qsizetype shownQuotes = 0;
    for (auto _ : state) {
        auto view = std::make_shared<SectionsView>();
        auto presenter = std::make_shared<QuoteListPresenter>(
            store.bookService, std::make_shared<HapticFeedbackService>(false), flow, center);
        QElapsedTimer clock;
        clock.start();
        presenter->attach(view);
        qint64 last = clock.nsecsElapsed();
        while (view->reloads < 1) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            const qint64 present = clock.nsecsElapsed();
            longestStall = std::max(longestStall, present - last);
            last = present;
            if (present > 120'000'000'000)
                state.SkipWithError("the quotes never came");
        }
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        shownQuotes = view->quotes;
    }
    state.counters["quotes"] = double(shownQuotes);
    state.counters["gui_stall_ms"] = double(longestStall) / 1e6;
}
BENCHMARK(BM_OpenQuotesTab)->Arg(10000)->Arg(100000)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// The yardstick: the quote lists of the books that have quotes, read with plain SQLite.
void BM_PlainSqliteQuoteLists(benchmark::State& state) {
    const int size = int(state.range(0));
    const QByteArray file = (libraryFolder(size) + u"/library.sqlite"_qs).toUtf8();
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        state.SkipWithError("cannot open the library");
    qsizetype rows = 0;
    for (auto _ : state) {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db,
                           "SELECT id, title, quoteList FROM CDBook WHERE quoteList IS NOT NULL AND quoteList != '[]'",
                           -1, &statement, nullptr);
        rows = 0;
        while (sqlite3_step(statement) == SQLITE_ROW) {
            benchmark::DoNotOptimize(sqlite3_column_text(statement, 2));
            ++rows;
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    state.counters["books"] = double(rows);
}
BENCHMARK(BM_PlainSqliteQuoteLists)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const QString config = QDir::tempPath() + u"/shelvara-quotes-bench/config"_qs;
    QDir().mkpath(config);
    qputenv("SHELVARA_CONFIG_DIR", config.toUtf8());
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
