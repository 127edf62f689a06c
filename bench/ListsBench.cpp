// Speed of the library list on a library of 100,000 books, measured as a person would feel it, with the
// real store, presenter and screen (offscreen): opening the Library until its first page is on screen,
// each further page, a search from the moment the typing pause ends until the results are shown, and
// painting a screenful while scrolling, with the covers cached and with covers still to be made (which
// must not hold the GUI thread up); and End taken to the last of 36,000 and 100,000 books.
//
// Run: build/bench/ListsBench  (the libraries are made once under $TMPDIR/shelvara-lists-bench and
// $TMPDIR/shelvara-end-bench, and reused). Run End's sizes each in a process of its own for their memory:
// --benchmark_filter=EndToLastBook/36000, then /100000.

#include "app/lists/NavigableBookListPresenter.h"
#include "app/shell/books/SearchableBookListCollectionViewController.h"
#include "app/shell/startup/LocalAppSettingsManager.h"
#include "bench/BenchLibrary.h"
#include "kit/persistence/CDBook.h"
#include "kit/persistence/CoreDataAuthorRepository.h"
#include "kit/persistence/CoreDataBookRepository.h"
#include "kit/persistence/CoreDataCategoryRepository.h"
#include "kit/persistence/CoreDataContactRepository.h"
#include "kit/persistence/CoreDataProgressRepository.h"
#include "kit/persistence/CoreDataSeriesRepository.h"
#include "kit/persistence/CoreDataTagRepository.h"
#include "kit/services/HapticFeedbackService.h"
#include "platform/core/Clock.h"
#include "platform/core/UserDefaults.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/ui/NavigationController.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QScrollBar>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <random>

using namespace shelvara;

namespace {

constexpr int librarySize = 100000;

// A library of the given size in its own group container, written once and kept.
QString libraryFolder(int size) {
    return BenchLibrary(u"shelvara-lists-bench"_qs, size).make([](BenchLibrary& library) {
        std::mt19937 random(library.size());
        const auto writers = library.addWriters(library.size() / 5, &random);
        const auto tags = library.addTags();
        const auto series = library.addSeries(library.size() / 20, random, false);
        library.save();
        const QDateTime now = platform::Clock::now();
        for (int i = 0; i < library.size(); ++i) {
            auto book = std::static_pointer_cast<CDBook>(library.insert(CDBook::entityName));
            book->setId(u"B%1"_qs.arg(i, 7, 10, QLatin1Char('0')));
            book->setCreatedAt(now.addSecs(-i));
            book->setUpdatedAt(now.addSecs(-i));
            book->setBookState(random() % 5 == 0 ? BookState::wishlist : BookState::library);
            book->setTitle(BenchLibrary::phrase(random, 3));
            book->setBookReadStatus(ReadStatus(random() % 3));
            book->setAverageRating(double(random() % 50) / 10);
            book->addAuthorsObject(writers[random() % writers.size()]);
            for (unsigned t = 0; t < random() % 3; ++t)
                book->addTagListObject(tags[random() % tags.size()]);
            if (random() % 2 == 0)
                book->setSeries(series[random() % series.size()]);
            library.saveAfter(i);
        }
    });
}

// Runs the event loop until the condition holds (or a minute passed).
bool runUntil(const std::function<bool()>& condition) {
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > 60000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// The Library as the program opens it: a fresh store, the presenter and the screen in a navigation
// controller in a window.
struct OpenLibrary {
    std::shared_ptr<DataPersistorService> service = std::make_shared<DataPersistorService>();
    std::shared_ptr<CoreDataTagRepository> tags = std::make_shared<CoreDataTagRepository>(service);
    std::shared_ptr<CoreDataBookRepository> books =
        CoreDataBookRepository::create(service, tags, std::make_shared<CoreDataSeriesRepository>(service),
                                       std::make_shared<CoreDataContactRepository>(service),
                                       std::make_shared<CoreDataAuthorRepository>(service),
                                       std::make_shared<CoreDataCategoryRepository>(service),
                                       std::make_shared<CoreDataProgressRepository>(service), nullptr,
                                       platform::NotificationCenter::defaultCenter());
    platform::UserDefaults defaults{QDir::tempPath() + u"/shelvara-lists-bench/settings.json"_qs};
    std::shared_ptr<NavigableBookListPresenter> presenter;
    std::shared_ptr<SearchableBookListCollectionViewController> screen =
        platform::ViewController::make<SearchableBookListCollectionViewController>();
    std::shared_ptr<platform::NavigationController> navigation =
        platform::ViewController::make<platform::NavigationController>();
    QWidget window;

    OpenLibrary() {
        defaults.set(u"com.quandrel.shelvara.firstlaunchkey"_qs, false);
        platform::UserDefaults::standard().set(u"com.quandrel.shelvara.firstlaunchkey"_qs, false);
        presenter = std::make_shared<NavigableBookListPresenter>(
            books, tags, std::make_shared<HapticFeedbackService>(false), std::make_shared<FilterService>(),
            std::make_shared<LocalAppSettingsManager>(defaults), nullptr, BookState::library,
            platform::NotificationCenter::defaultCenter());
        screen->presenter = presenter;
    }
    ~OpenLibrary() { screen->tearDown(); }
    // Shows the screen (its view loads and asks for the first page).
    void show() {
        navigation->pushViewController(screen, false);
        window.resize(1200, 800);
        navigation->view()->setParent(&window);
        navigation->view()->resize(window.size());
        window.show();
        navigation->beginAppearanceTransition(true, false);
        navigation->endAppearanceTransition();
    }
    std::size_t shown() const { return screen->shownBooks().size(); }
};

void useLibrary() {
    qputenv("SHELVARA_GROUP_CONTAINER", libraryFolder(librarySize).toUtf8());
}

// From opening the Library to its first 100 books on screen, on a store opened for it.
void BM_OpenLibraryFirstPage(benchmark::State& state) {
    useLibrary();
    for (auto _ : state) {
        OpenLibrary library;
        QElapsedTimer clock;
        clock.start();
        library.show();
        if (!runUntil([&] { return library.shown() == 100; }))
            state.SkipWithError("the first page never came");
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
    }
}
BENCHMARK(BM_OpenLibraryFirstPage)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// From reaching the last shown book to the next 100 on screen.
void BM_NextPage(benchmark::State& state) {
    useLibrary();
    OpenLibrary library;
    library.show();
    runUntil([&] { return library.shown() == 100; });
    for (auto _ : state) {
        const std::size_t before = library.shown();
        QElapsedTimer clock;
        clock.start();
        library.screen->willDisplayItem({0, int(before) - 1});
        if (!runUntil([&] { return library.shown() == before + 100; }))
            state.SkipWithError("the page never came");
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
    }
}
BENCHMARK(BM_NextPage)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

// From the end of the typing pause (the settled text reaches the presenter) to the results on screen.
void BM_SearchSettles(benchmark::State& state) {
    useLibrary();
    OpenLibrary library;
    library.show();
    runUntil([&] { return library.shown() == 100; });
    const QStringList searches = {u"orchard crown"_qs, u"silent"_qs, u"über river"_qs, u"tag 7"_qs};
    int index = 0;
    for (auto _ : state) {
        const QString text = searches[index++ % searches.size()];
        const auto generation = library.screen->dataSource()->appliedChangeCount();
        QElapsedTimer clock;
        clock.start();
        library.presenter->search(text);
        if (!runUntil([&] { return library.screen->dataSource()->appliedChangeCount() != generation; }))
            state.SkipWithError("the search never settled");
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        library.presenter->cancelSearch();
        runUntil([&] { return !library.presenter->currentSearch() && library.shown() == 100; });
    }
}
BENCHMARK(BM_SearchSettles)->UseManualTime()->Iterations(8)->Unit(benchmark::kMillisecond);

// Where the time of a page goes: the book repository's fetch of one page of the Library, as the list asks
// for it (the state predicate, the library filter and the sort rules by title, applied to every book before
// the page is cut), on a warm store; arg 0: without the sort comparator, for comparison.
void BM_StoreFetchPage(benchmark::State& state) {
    useLibrary();
    OpenLibrary library;
    FilterService filters;
    const bool sorted = state.range(0) == 1;
    auto fetch = [&] {
        auto done = std::make_shared<std::atomic<bool>>(false);
        library.books->fetch(BookListRequest(filters.filter(BookState::library))
                                 .narrowed(filters.filter(Filter(), std::nullopt))
                                 .sorted(sorted ? filters.sort({Sort()}) : QList<Sort>())
                                 .page(100, 100),
                             [done](platform::Result<QList<Book>>) { done->store(true); });
        runUntil([&] { return done->load(); });
    };
    fetch();
    for (auto _ : state)
        fetch();
}
BENCHMARK(BM_StoreFetchPage)->Arg(1)->Arg(0)->Iterations(5)->Unit(benchmark::kMillisecond);

// Painting a screenful on the GUI thread while scrolling through 1,000 loaded books; arg 1: every cover
// already made, arg 0: covers still to be made (they are requested and drawn later, never waited for).
void BM_ScrollPaint(benchmark::State& state) {
    useLibrary();
    const bool cached = state.range(0) == 1;
    OpenLibrary library;
    library.show();
    runUntil([&] { return library.shown() == 100; });
    while (library.shown() < 1000) {
        const std::size_t before = library.shown();
        library.screen->willDisplayItem({0, int(before) - 1});
        runUntil([&] { return library.shown() > before; });
    }
    auto* view = library.screen->collectionView();
    QImage canvas(view->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    auto* covers = library.screen->coverCache();
    if (cached) {
        for (int row = 0; row < 1000; row += 4) {
            view->scrollToItem({0, row}, QAbstractItemView::PositionAtTop);
            view->viewport()->render(&canvas);
            runUntil([&] { return covers->pendingLoads() == 0; });
        }
    }
    int row = 0;
    for (auto _ : state) {
        row = (row + 7) % 1000;
        if (!cached) {
            state.PauseTiming();
            runUntil([&] { return covers->pendingLoads() == 0; });
            covers->clear();
            state.ResumeTiming();
        }
        view->scrollToItem({0, row}, QAbstractItemView::PositionAtTop);
        view->viewport()->render(&canvas);
    }
    state.counters["cached"] = covers->cachedCount();
}
BENCHMARK(BM_ScrollPaint)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// From End pressed in the Library of 36,000 or 100,000 books (every book in the Library, with all its
// fields) to its last book painted: the pages come one after the other as each brings the end into view. The
// resident memory the process then holds, and what it held with the first page shown.
void BM_EndToLastBook(benchmark::State& state) {
    const int size = int(state.range(0));
    qputenv("SHELVARA_GROUP_CONTAINER", BenchLibrary(u"shelvara-end-bench"_qs, size)
                                            .make(&BenchLibrary::fillLibraryListWithRandomBooks, true)
                                            .toUtf8());
    for (auto _ : state) {
        OpenLibrary library;
        library.show();
        if (!runUntil([&] { return library.shown() == 100; })) {
            state.SkipWithError("the first page never came");
            break;
        }
        auto* view = library.screen->collectionView();
        // Painted: a paint of the list once its last book is in it and in view.
        struct LastPainted : QObject {
            OpenLibrary* library = nullptr;
            std::size_t size = 0;
            bool painted = false;
            bool eventFilter(QObject*, QEvent* event) override {
                if (event->type() == QEvent::Paint && library->shown() == size) {
                    auto* view = library->screen->collectionView();
                    painted =
                        painted || view->viewport()->rect().intersects(view->rectForItem({0, int(size) - 1}));
                }
                return false;
            }
        } watch;
        watch.library = &library;
        watch.size = std::size_t(size);
        view->viewport()->installEventFilter(&watch);
        const double firstPageMiB = BenchLibrary::residentMiB();
        QElapsedTimer clock;
        clock.start();
        QKeyEvent end(QEvent::KeyPress, Qt::Key_End, Qt::NoModifier);
        QCoreApplication::sendEvent(view, &end);
        if (!runUntil([&] { return watch.painted; })) {
            state.SkipWithError("the last book never showed");
            break;
        }
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        // The last book of the Library as the store orders it.
        FilterService filters;
        auto last = std::make_shared<std::optional<QString>>();
        library.books->fetch(BookListRequest(filters.filter(BookState::library))
                                 .narrowed(filters.filter(Filter(), std::nullopt))
                                 .sorted(filters.sort({Sort()}))
                                 .page(1, size - 1),
                             [last](platform::Result<QList<Book>> books) {
                                 const QString id =
                                     books && !books->isEmpty() ? books->first().id : QString();
                                 platform::DispatchQueue::main().async([last, id] { *last = id; });
                             });
        runUntil([&] { return last->has_value(); });
        if (library.screen->shownBooks().back().id != last->value_or(QString()))
            state.SkipWithError("the last book shown is not the library's last");
        state.counters["books"] = double(library.shown());
        state.counters["rss_first_page_MiB"] = firstPageMiB;
        state.counters["rss_MiB"] = BenchLibrary::residentMiB();
        view->viewport()->removeEventFilter(&watch);
    }
}
BENCHMARK(BM_EndToLastBook)
    ->Arg(36000)
    ->Arg(100000)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const QString config = QDir::tempPath() + u"/shelvara-lists-bench/config"_qs;
    QDir().mkpath(config);
    qputenv("SHELVARA_CONFIG_DIR", config.toUtf8());
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
