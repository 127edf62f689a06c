// Speed of the statistics screen's figures on libraries of 10,000 and 100,000 books, with the real store
// and presenter: from attaching the screen until the counts and both charts have reached it, and the
// longest time the GUI thread was held up meanwhile (the fetch and the counting run off it, so this stays
// a few milliseconds whatever the size of the library). Also the store's share alone beside plain SQLite's
// three GROUP BYs on the same file, and the GUI thread's share alone: drawing the figures of a counted
// library.
//
// Run: build/bench/StatisticsBench  (the libraries are made once under $TMPDIR/shelvara-statistics-bench
// and reused).

#include "app/statistics/StatisticsPresenter.h"
#include "bench/BenchLibrary.h"
#include "bench/BenchStore.h"
#include "kit/persistence/CDBook.h"
#include "kit/services/HapticFeedbackService.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTimeZone>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <future>
#include <random>
#include <sqlite3.h>

using namespace shelvara;

namespace {

// A library of the given size in its own group container, written once and kept: four in five books in
// the library, the rest in the wishlist, a third of them read, most of those finished on a day between
// 2000 and 2025; each with an author and some with tags.
QString libraryFolder(int size) {
    return BenchLibrary(u"shelvara-statistics-bench"_qs, size).make([](BenchLibrary& library) {
        std::mt19937 random(library.size());
        const auto writers = library.addWriters(library.size() / 5, nullptr);
        const auto tags = library.addTags();
        library.save();
        const QDateTime created(QDate(2024, 1, 1), QTime(12, 0), QTimeZone::utc());
        const QDateTime firstEnd(QDate(2000, 1, 1), QTime(8, 0), QTimeZone::utc());
        for (int i = 0; i < library.size(); ++i) {
            auto book = std::static_pointer_cast<CDBook>(library.insert(CDBook::entityName));
            book->setId(u"B%1"_qs.arg(i, 7, 10, QLatin1Char('0')));
            book->setCreatedAt(created);
            book->setUpdatedAt(created);
            book->setBookState(random() % 5 == 0 ? BookState::wishlist : BookState::library);
            book->setTitle(u"Book %1"_qs.arg(i));
            const auto status = ReadStatus(random() % 3);
            book->setBookReadStatus(status);
            if (status == ReadStatus::read && random() % 10 != 0)
                book->setEndReadingDate(firstEnd.addSecs(qint64(random() % (26u * 365u * 86400u))));
            book->addAuthorsObject(writers[random() % writers.size()]);
            for (unsigned t = 0; t < random() % 3; ++t)
                book->addTagListObject(tags[random() % tags.size()]);
            library.saveAfter(i);
        }
    });
}

// The screen stand-in: notes when the figures arrive.
class FiguresView : public StatisticsViewProtocol {
public:
    int countsShown = 0;
    qsizetype books = 0;
    bool isVisible() const override { return true; }
    void tearDown() override {}
    void showYearChart(const QList<ChartDataEntry>&) override {}
    void showMonthChart(const QList<ChartDataEntry>&) override {}
    void showCounts(qsizetype library, qsizetype wishlist, qsizetype, qsizetype, qsizetype) override {
        ++countsShown;
        books = library + wishlist;
    }
};

class NoFlow : public StatisticsViewing {
public:
    void showBookList(const BookListType&) override {}
};

UserCalendar benchCalendar() {
    return UserCalendar([] { return QDateTime(QDate(2026, 3, 15), QTime(12, 0), QTimeZone::utc()); },
                        QTimeZone(QByteArrayLiteral("Europe/Berlin")), QLocale(QLocale::English));
}

void BM_PresenterFigures(benchmark::State& state) {
    const int size = int(state.range(0));
    qputenv("SHELVARA_GROUP_CONTAINER", libraryFolder(size).toUtf8());
    BenchStore store;
    platform::NotificationCenter center;
    qint64 longestStall = 0;
    qsizetype shownBooks = 0;
    for (auto _ : state) {
        auto view = std::make_shared<FiguresView>();
        auto presenter =
            std::make_shared<StatisticsPresenter>(store.books, std::make_shared<HapticFeedbackService>(false),
                                                  center, std::make_shared<NoFlow>(), benchCalendar());
        QElapsedTimer clock;
        clock.start();
        presenter->attach(view, 2025);
        // The GUI thread turns its event loop meanwhile; the longest turn is how long it was held up.
        qint64 last = clock.nsecsElapsed();
        while (view->countsShown < 2) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            const qint64 present = clock.nsecsElapsed();
            longestStall = std::max(longestStall, present - last);
            last = present;
            if (present > 120'000'000'000)
                state.SkipWithError("the figures never came");
        }
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        shownBooks = view->books;
    }
    state.counters["books"] = double(shownBooks);
    state.counters["gui_stall_ms"] = double(longestStall) / 1e6;
}
BENCHMARK(BM_PresenterFigures)
    ->Arg(10000)
    ->Arg(100000)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

// The store's share alone: the repository's figures of the library (counted by the store), from asking to
// the answer on the store's queue.
void BM_RepositoryStatistics(benchmark::State& state) {
    const int size = int(state.range(0));
    qputenv("SHELVARA_GROUP_CONTAINER", libraryFolder(size).toUtf8());
    BenchStore store;
    const QTimeZone zone(QByteArrayLiteral("Europe/Berlin"));
    qsizetype books = 0;
    for (auto _ : state) {
        std::promise<StatisticsTally> answer;
        store.books->statistics(zone, [&answer](platform::Result<StatisticsTally> tally) {
            answer.set_value(tally ? *tally : StatisticsTally());
        });
        const StatisticsTally tally = answer.get_future().get();
        books = tally.library + tally.wishlist;
    }
    state.counters["books"] = double(books);
}
BENCHMARK(BM_RepositoryStatistics)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The baseline: plain SQLite on the same file, three GROUP BYs (the books of each list, of each read status,
// and the read ones by the month of their end date, in UTC).
void BM_PlainSqliteStatistics(benchmark::State& state) {
    const int size = int(state.range(0));
    const QByteArray path = (libraryFolder(size) + u"/library.sqlite"_qs).toUtf8();
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    const char* queries[] = {
        "SELECT state, count(*) FROM CDBook WHERE state IN ('BOOKSHELF', 'WISHLIST') GROUP BY state",
        "SELECT readStatus, count(*) FROM CDBook WHERE state IN ('BOOKSHELF', 'WISHLIST') "
        "GROUP BY readStatus",
        "SELECT strftime('%Y-%m', endReadingDate / 1000, 'unixepoch'), count(*) FROM CDBook WHERE state IN "
        "('BOOKSHELF', 'WISHLIST') AND readStatus = 'read' AND endReadingDate IS NOT NULL GROUP BY 1",
    };
    qint64 books = 0;
    for (auto _ : state) {
        books = 0;
        for (const char* sql : queries) {
            sqlite3_stmt* statement = nullptr;
            sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
            while (sqlite3_step(statement) == SQLITE_ROW)
                books += sqlite3_column_int64(statement, 1);
            sqlite3_finalize(statement);
        }
    }
    sqlite3_close(db);
    state.counters["rows_counted"] = double(books);
}
BENCHMARK(BM_PlainSqliteStatistics)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// What the GUI thread does with the figures of a counted library: both charts' entries and the counts.
void BM_ShowFigures(benchmark::State& state) {
    StatisticsTally tally;
    tally.library = 80000;
    tally.wishlist = 20000;
    for (int year = 1926; year <= 2025; ++year) {
        StatisticsTally::MonthCounts months;
        months.fill(year % 37);
        tally.finished[year] = months;
    }
    qputenv("SHELVARA_GROUP_CONTAINER", libraryFolder(10000).toUtf8());
    BenchStore store;
    platform::NotificationCenter center;
    auto view = std::make_shared<FiguresView>();
    auto presenter =
        std::make_shared<StatisticsPresenter>(store.books, std::make_shared<HapticFeedbackService>(false),
                                              center, std::make_shared<NoFlow>(), benchCalendar());
    presenter->attach(view, 2025);
    for (auto _ : state)
        presenter->show(tally, 2025);
    // Let the fetch that attaching started finish before the store goes.
    while (view->countsShown < 2 + int(state.iterations()))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}
BENCHMARK(BM_ShowFigures)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const QString config = QDir::tempPath() + u"/shelvara-statistics-bench/config"_qs;
    QDir().mkpath(config);
    qputenv("SHELVARA_CONFIG_DIR", config.toUtf8());
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
