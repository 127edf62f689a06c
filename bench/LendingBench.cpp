// Speed of lending on a library of 100,000 books, one contact of which has 250 lent books, with the real
// store, presenters and screens (offscreen): opening the contact's lent books until the first page is on
// screen, opening the picker of the contact's lent books until the whole library and wishlist are listed
// in it (a picker is one list, not pages), and writing a picker's choice (one book lent, one taken back).
//
// Run: build/bench/LendingBench  (the library is made once under $TMPDIR/shelvara-lending-bench and reused).

#include "app/lending/LendBookListPresenter.h"
#include "app/lending/LendBookListSelectPresenter.h"
#include "app/lending/Lending.h"
#include "app/shell/books/SearchableBookListCollectionViewController.h"
#include "app/shell/books/SelectableBookListViewController.h"
#include "app/shell/startup/AppRepositoryFactory.h"
#include "bench/BenchLibrary.h"
#include "kit/persistence/CDBook.h"
#include "kit/persistence/CDContact.h"
#include "kit/persistence/LocalBookRepository.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/NavigationController.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <benchmark/benchmark.h>

using namespace shelvara;

namespace {

constexpr int librarySize = 100000;
constexpr int lentCount = 250;

QString benchFolder() {
    return QDir::tempPath() + u"/shelvara-lending-bench"_qs;
}

// The library in its own group container, written once and kept: every tenth book in the wishlist, the
// first 250 lent to the contact "C".
QString libraryFolder() {
    return BenchLibrary(u"shelvara-lending-bench"_qs, librarySize).make([](BenchLibrary& library) {
        auto contact = std::static_pointer_cast<CDContact>(library.insert(CDContact::entityName));
        contact->setId(u"C"_qs);
        contact->setName(u"Carla"_qs);
        const QDateTime created(QDate(2024, 1, 1), QTime(12, 0), QTimeZone::utc());
        for (int i = 0; i < librarySize; ++i) {
            auto book = std::static_pointer_cast<CDBook>(library.insert(CDBook::entityName));
            book->setId(u"B%1"_qs.arg(i, 6, 10, QLatin1Char('0')));
            book->setTitle(u"Volume %1"_qs.arg((i * 7919) % librarySize));
            book->setCreatedAt(created);
            book->setUpdatedAt(created);
            book->setBookState(i % 10 == 0 ? BookState::wishlist : BookState::library);
            book->setBookReadStatus(ReadStatus::toRead);
            if (i < lentCount) {
                book->addLoanedListObject(contact);
                book->setLoanedDate(created);
            }
            library.saveAfter(i);
        }
    });
}

bool runUntil(const std::function<bool()>& condition) {
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > 120000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// The flow's role, doing nothing: the benchmarks drive one screen each.
class NoFlow : public Lending {
public:
    void showLentBooks(const Contact&) override {}
    void showDetails(const Book&) override {}
    void selectLentBooks(const Contact&, const QStringList&,
                         const std::shared_ptr<LendBookListSelectPresenterDelegate>&) override {}
    void dismissPresented() override {}
    void showAddContact(NewContact::Handler) override {}
};

// A store opened for one run, with the application's repositories.
struct Library {
    platform::UserDefaults defaults{benchFolder() + u"/settings.json"_qs};
    std::shared_ptr<AppRepositoryFactory> factory;
    Contact carla{u"C"_qs, u"Carla"_qs, std::nullopt, lentCount};

    Library() {
        qputenv("SHELVARA_GROUP_CONTAINER", libraryFolder().toUtf8());
        AppRepositoryFactory::Environment environment;
        environment.userDefaults = &defaults;
        factory = std::make_shared<AppRepositoryFactory>(environment);
    }
};

// A screen with its presenter in a navigation controller in a window.
template <class Screen> struct Shown {
    std::shared_ptr<Screen> screen = platform::ViewController::make<Screen>();
    std::shared_ptr<platform::NavigationController> navigation =
        platform::ViewController::make<platform::NavigationController>();
    QWidget window;

    template <class Presenter> void show(std::shared_ptr<Presenter> presenter) {
        screen->presenter = std::move(presenter);
        navigation->pushViewController(screen, false);
        window.resize(1000, 700);
        navigation->view()->setParent(&window);
        navigation->view()->resize(window.size());
        window.show();
        navigation->beginAppearanceTransition(true, false);
        navigation->endAppearanceTransition();
    }
    ~Shown() { screen->tearDown(); }
};

// From opening a contact's lent books to the first 100 on screen.
void BM_OpenLentBooks(benchmark::State& state) {
    for (auto _ : state) {
        Library library;
        Shown<SearchableBookListCollectionViewController> shown;
        QElapsedTimer clock;
        clock.start();
        shown.show(std::make_shared<LendBookListPresenter>(
            library.factory->localBookRepository(), library.factory->localTagRepository(),
            library.factory->feedbackService(), library.factory->filterService(), library.carla,
            std::make_shared<NoFlow>(), platform::NotificationCenter::defaultCenter()));
        if (!runUntil([&] { return shown.screen->shownBooks().size() == 100; }))
            state.SkipWithError("the first page never came");
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
    }
}
BENCHMARK(BM_OpenLentBooks)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// From opening the picker of the contact's lent books to every book of the library and the wishlist in it.
void BM_OpenPicker(benchmark::State& state) {
    for (auto _ : state) {
        Library library;
        Shown<SelectableBookListViewController> shown;
        QElapsedTimer clock;
        clock.start();
        shown.show(std::make_shared<LendBookListSelectPresenter>(
            library.factory->localBookRepository(), library.factory->filterService(),
            library.factory->feedbackService(), std::make_shared<NoFlow>(), library.carla, QStringList(),
            std::weak_ptr<LendBookListSelectPresenterDelegate>()));
        if (!runUntil([&] {
                return shown.screen->dataSource() &&
                       shown.screen->dataSource()->snapshot().numberOfItems() == librarySize;
            }))
            state.SkipWithError("the picker never filled");
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
    }
}
BENCHMARK(BM_OpenPicker)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// From a picker's Save (one free book lent, one of the contact's taken back) to the loans stored.
void BM_SavePickerChoice(benchmark::State& state) {
    Library library;
    auto presenter = std::make_shared<LendBookListPresenter>(
        library.factory->localBookRepository(), library.factory->localTagRepository(),
        library.factory->feedbackService(), library.factory->filterService(), library.carla,
        std::make_shared<NoFlow>(), platform::NotificationCenter::defaultCenter());
    QStringList start;
    for (int i = 0; i < lentCount; ++i)
        start << u"B%1"_qs.arg(i, 6, 10, QLatin1Char('0'));
    int round = 0;
    for (auto _ : state) {
        // Alternately lend B099999 and take B000100 back, and the other way round, so the library stays as it
        // is.
        QStringList before = start;
        QStringList after = start;
        if (round++ % 2 == 0) {
            after.removeAll(u"B000100"_qs);
            after << u"B099999"_qs;
        } else {
            before.removeAll(u"B000100"_qs);
            before << u"B099999"_qs;
        }
        QElapsedTimer clock;
        clock.start();
        presenter->didSave(after, before);
        if (!runUntil([&] { return presenter->bookIds() == after; }))
            state.SkipWithError("the choice was never written");
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
    }
}
BENCHMARK(BM_SavePickerChoice)->UseManualTime()->Iterations(6)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const QString config = benchFolder() + u"/config"_qs;
    QDir().mkpath(config);
    qputenv("SHELVARA_CONFIG_DIR", config.toUtf8());
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
