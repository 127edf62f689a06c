#pragma once
// Shared pieces of the shell tests: a library over a fresh store and preferences, a factory whose tag and
// series repositories can be replaced by stand-ins, stand-in flows that record what the shell asked of
// them, and a helper that waits for a completion.

#include "app/shell/flow/Coordinator.h"
#include "app/shell/flow/MainViewProtocol.h"
#include "app/shell/flow/ScreenProviders.h"
#include "app/shell/startup/AppRepositoryFactory.h"
#include "kit/model/Book.h"
#include "kit/persistence/LocalSeriesRepository.h"
#include "kit/persistence/LocalTagRepository.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/ViewController.h"
#include "support/TestEnvironment.h"

#include <QProcessEnvironment>
#include <QStringList>
#include <atomic>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <optional>

namespace shelvara {
class NoticeBanner;
} // namespace shelvara

namespace shelltest {

using namespace shelvara;

// Tag and series repositories that answer what the test sets, from another thread, as the store does.
class StandInTagRepository : public LocalTagRepository {
public:
    platform::Result<QList<Tag>> answer = QList<Tag>();
    std::atomic<int> fetches{0};

    void fetch(Predicates, SortDescriptors, Filter, Sort, std::optional<int>, std::optional<int>,
               Completion<QList<Tag>> completion) override;
    void insertAndGet(const QList<Tag>&, Completion<Records> completion) override { completion(Records{}); }
    platform::Result<Records> insertAndGet(const QList<Tag>&, platform::ManagedObjectContext&) override {
        return Records{};
    }
    void insert(const QList<Tag>&, Completion<bool> completion) override { completion(true); }
    void insert(const Tag&, Completion<bool> completion) override { completion(true); }
    void update(const Tag&, Completion<bool> completion) override { completion(true); }
    void remove(const Tag&, Completion<bool> completion) override { completion(true); }
};

class StandInSeriesRepository : public LocalSeriesRepository {
public:
    platform::Result<QList<Series>> answer = QList<Series>();
    std::atomic<int> fetches{0};

    void fetch(Predicates, SortDescriptors, Filter, Sort, std::optional<int>, std::optional<int>,
               Completion<QList<Series>> completion) override;
    void insertAndGet(const QList<Series>&, Completion<Records> completion) override {
        completion(Records{});
    }
    platform::Result<Records> insertAndGet(const QList<Series>&, platform::ManagedObjectContext&) override {
        return Records{};
    }
    void insertAndGet(const Series&, Completion<std::shared_ptr<CDSeries>> completion) override {
        completion(std::shared_ptr<CDSeries>());
    }
    platform::Result<std::shared_ptr<CDSeries>> insertAndGet(const Series&,
                                                             platform::ManagedObjectContext&) override {
        return std::shared_ptr<CDSeries>();
    }
    void insert(const QList<Series>&, Completion<bool> completion) override { completion(true); }
    void insert(const Series&, Completion<bool> completion) override { completion(true); }
    void update(const Series&, Completion<bool> completion) override { completion(true); }
    void remove(const Series&, Completion<bool> completion) override { completion(true); }
};

class TestFactory : public AppRepositoryFactory {
public:
    using AppRepositoryFactory::AppRepositoryFactory;

    std::shared_ptr<LocalTagRepository> tagsStandIn;
    std::shared_ptr<LocalSeriesRepository> seriesStandIn;

    std::shared_ptr<LocalTagRepository> localTagRepository() override {
        return tagsStandIn ? tagsStandIn : AppRepositoryFactory::localTagRepository();
    }
    std::shared_ptr<LocalSeriesRepository> localSeriesRepository() override {
        return seriesStandIn ? seriesStandIn : AppRepositoryFactory::localSeriesRepository();
    }
};

// A store and preferences of their own, in a new folder.
class TestLibrary {
public:
    TestLibrary();

    std::shared_ptr<TestFactory> factory;
    std::unique_ptr<platform::UserDefaults> defaults;

    void addBook(const Book& book);
    void addTag(const Tag& tag);
    void addSeries(const Series& series);
    void updateBook(const Book& book);
    void removeTag(const Tag& tag);
    std::optional<Book> storedBook(const QString& id);
    // Waits until the work the store queue has (and the work that work enqueues) is done.
    void settle();
};

// The bound of a wait for the real program to get somewhere (a screen shown, its end): the tests' patience,
// five times that in a sanitized build, which makes the program several times slower.
#ifdef __SANITIZE_ADDRESS__
inline constexpr std::chrono::milliseconds programBound = 5 * testsupport::patience;
#else
inline constexpr std::chrono::milliseconds programBound = testsupport::patience;
#endif

// A book in the library, to read, with the title.
Book makeBook(const QString& title);

// Starts an operation and waits for its completion, which must come exactly once.
template <class T>
platform::Result<T> await(const std::function<void(std::function<void(platform::Result<T>)>)>& start,
                          std::chrono::milliseconds timeout = testsupport::patience) {
    struct State {
        std::atomic<int> calls{0};
        std::optional<platform::Result<T>> result;
        std::mutex mutex;
    };
    auto state = std::make_shared<State>();
    start([state](platform::Result<T> result) {
        if (state->calls.fetch_add(1) != 0) {
            ADD_FAILURE() << "a completion was called more than once";
            return;
        }
        std::lock_guard lock(state->mutex);
        state->result = std::move(result);
    });
    const bool arrived = testsupport::waitUntil(
        [state] {
            std::lock_guard lock(state->mutex);
            return state->result.has_value();
        },
        timeout);
    if (!arrived) {
        ADD_FAILURE() << "the completion was never called";
        return platform::fail(platform::Error::generic(QStringLiteral("timeout")));
    }
    std::lock_guard lock(state->mutex);
    return *state->result;
}

// A screen that counts its farewells.
class CountingScreen : public platform::ViewController, public MainViewProtocol {
public:
    explicit CountingScreen(QString title) { setTitle(std::move(title)); }
    int tearDowns = 0;
    void tearDown() override { ++tearDowns; }
};

// A flow with one counting screen, standing in for the flows of the other areas.
class StandInCoordinator : public BaseCoordinator {
public:
    StandInCoordinator(std::shared_ptr<platform::NavigationController> navigationController, QString name)
        : BaseCoordinator(std::move(navigationController)), name(std::move(name)) {}

    QString name;
    int starts = 0;
    std::shared_ptr<CountingScreen> screen;

    void start() override;
};

// What the stand-in providers were asked.
struct ProviderLog {
    std::vector<std::shared_ptr<StandInCoordinator>> lists;
    std::vector<std::shared_ptr<StandInCoordinator>> settings;
    std::vector<std::shared_ptr<StandInCoordinator>> topLevel;
    QStringList openedBooks;
    std::vector<std::shared_ptr<Coordinator>> openedOver;
};

// Providers whose flows are StandInCoordinators named after what they show ("tag:<id>:<name>",
// "series:...", "toRead", "reading", "read", "library", "settings", ...).
ScreenProviders standInProviders(const std::shared_ptr<ProviderLog>& log);

// Whether the failure notice shows over the window as a user sees it: shown, a child of that window, within
// its bounds and not covered by anything else of the window.
::testing::AssertionResult showsOnTopOf(const NoticeBanner* banner, const QWidget* window);

// The real program run by the tests, on a library folder of its own: its store file, the writers' marks
// beside it and the books it holds (none when the file cannot be read).
QString storeOf(const QString& folder);
QStringList writerMarks(const QString& folder);
std::optional<qint64> storedBooks(const QString& folder);
// Points every catalogue and cover host of the preferences nowhere: nothing leaves the machine.
void keepOffline(platform::UserDefaults& preferences);
// The environment of a program on `library` with its preferences in `config`.
QProcessEnvironment programEnvironment(const QString& library, const QString& config);
// The same, taken through `steps` by the test driver.
QProcessEnvironment drivenEnvironment(const QString& library, const QString& config,
                                      const QStringList& steps);
// Has the program started with `environment` hold each close of its watches of files, on whichever thread,
// until the file `released` exists (a minute at most), as the kernel's teardown of them may on a busy
// machine: it says on standard error "holding a watch's close on the main thread" (or "on another thread")
// first (tests/driver/WatchCloseHold.cpp).
void holdWatchCloses(QProcessEnvironment& environment, const QString& released);
// A CSV file of the program's export holding the books of the Goodreads sample repeated to `books`, each with
// identifiers of its own: made once per size for all the cases of the test program; empty when the sample
// cannot be read.
const QString& sampleImportFile(int books);
// What SQLite's integrity check says of the store file, read-only: "ok" for a whole file, else its findings
// (or why the file could not be read).
QString integrity(const QString& file);

} // namespace shelltest
