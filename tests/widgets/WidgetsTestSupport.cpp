/*
 * Gives the widget tests a library to fill, providers they can call as if they were synchronous,
 * and a way to run programs. Books and records are written through the library's own stores with
 * chosen times, so tests control which one is newest. Provider answers arrive through callbacks,
 * which waitFor() turns into return values while checking that they come exactly once.
 */
#include "WidgetsTestSupport.h"

#include "platform/core/Clock.h"
#include "platform/core/Uuid.h"
#include "platform/store/SqliteConnection.h"
#include "support/StartedProgram.h"
#include "support/TestEnvironment.h"

#include <QTimeZone>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>

namespace widgetstest {

// Counts from noon UTC on a fixed day, so moment(90) is 13:30 and negative minutes lie before
// noon. Widening to qint64 before multiplying avoids int overflow.
QDateTime moment(int minutes) {
    return QDateTime(QDate(2024, 3, 1), QTime(12, 0), Qt::UTC).addSecs(qint64(minutes) * 60);
}

TestLibrary TestLibrary::open() {
    return TestLibrary{persistencetest::Library::open()};
}

void TestLibrary::insert(const Book& book, const QDateTime& updatedAt) const {
    // The clock stays fixed while this object lives, so it has to outlast the await below for the
    // insert to run at the chosen time.
    auto pinned = platform::Clock::Scope::fixed(updatedAt);
    auto stored = persistencetest::await<bool>([&](auto done) { library.books->insert(book, true, done); });
    // A failed ASSERT returns from this helper alone; the calling test carries on.
    ASSERT_TRUE(stored.has_value()) << stored.error().message().toStdString();
}

void TestLibrary::record(const QString& bookId, double endPage, const QDateTime& date) const {
    // A new identifier for each call makes upsert add a record instead of replacing an earlier
    // one.
    const Progress progress(platform::makeUuidString(), bookId, date, 0, endPage);
    auto stored = persistencetest::await<bool>([&](auto done) { library.progress->upsert(progress, done); });
    ASSERT_TRUE(stored.has_value()) << stored.error().message().toStdString();
}

void TestLibrary::remove(const Book& book) const {
    auto removed = persistencetest::await<bool>([&](auto done) { library.books->remove(book, done); });
    ASSERT_TRUE(removed.has_value());
}

Book makeBook(const QString& id, const std::optional<QString>& title) {
    Book book(std::optional<QString>(id), nullptr);
    book.title = title;
    book.state = BookState::library;
    return book;
}

namespace {

// Starts the request and waits for its answer, failing the test if it comes twice or never.
template <class T> T waitFor(const std::function<void(std::function<void(T)>)>& start) {
    // Shared ownership keeps this alive for a callback that arrives after the wait has given up.
    // The mutex guards the value, as the answer may come from another thread.
    struct State {
        std::mutex mutex;
        std::optional<T> value;
        std::atomic<int> calls{0};
    };
    auto state = std::make_shared<State>();
    start([state](T value) {
        // fetch_add returns the count before the call, so the first answer sees 0 and later ones
        // fail the test without replacing the value.
        if (state->calls.fetch_add(1) > 0) {
            ADD_FAILURE() << "a provider completed twice";
            return;
        }
        std::lock_guard lock(state->mutex);
        state->value = std::move(value);
    });
    const bool arrived = testsupport::waitUntil([state] {
        std::lock_guard lock(state->mutex);
        return state->value.has_value();
    });
    EXPECT_TRUE(arrived) << "the provider never completed";
    // Lets work already queued on the main queue run, so that a second answer waiting there is
    // noticed before returning.
    testsupport::drainMainQueue();
    std::lock_guard lock(state->mutex);
    return arrived ? *state->value : T{};
}

} // namespace

WidgetEntry snapshot(WidgetTimelineProvider& provider, const BookSelectionIntent& configuration) {
    // Capturing by reference works because waitFor() calls this lambda before it returns; the
    // callback handed to the provider owns its state.
    return waitFor<WidgetEntry>([&](auto done) { provider.getSnapshot(configuration, done); });
}

WidgetTimeline timeline(WidgetTimelineProvider& provider, const BookSelectionIntent& configuration) {
    return waitFor<WidgetTimeline>([&](auto done) { provider.getTimeline(configuration, done); });
}

BookSelectionIntent choosing(const QString& identifier) {
    BookSelectionIntent configuration;
    configuration.book = INBookIdentifier(identifier, QString());
    return configuration;
}

// Returns -1 when the store cannot be opened or the query fails. SQLite reports 0 for a version
// that was not set, so the two stay distinct.
qint64 storeVersion(const QString& store) {
    auto reader = platform::SqliteConnection::openReadOnly(store);
    if (!reader)
        return -1;
    auto statement = (*reader)->prepare("PRAGMA user_version");
    return statement && statement->step().value_or(false) ? statement->int64(0) : -1;
}

ProgramRun runProgram(const QString& program, const QStringList& arguments, const QStringList& environment) {
    testsupport::StartedProgram process;
    QProcessEnvironment variables = QProcessEnvironment::systemEnvironment();
    // Splits at the first equals sign, so "A=b=c" sets A to "b=c". Entries override inherited
    // variables of the same name.
    for (const QString& variable : environment)
        variables.insert(variable.section(u'=', 0, 0), variable.section(u'=', 1));
    process.setProcessEnvironment(variables);
    process.start(program, arguments);
    ProgramRun run;
    if (!process.waitForStarted()) {
        ADD_FAILURE() << program.toStdString() << " did not start";
        return run;
    }
    // Closing the input gives a program that reads it an end of file, so it does not wait for
    // more.
    process.closeWriteChannel();
    if (!process.waitForFinished()) {
        ADD_FAILURE() << program.toStdString() << " did not end";
        return run;
    }
    // The exit code has no meaning after a crash, so -1 is reported instead.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.standardOutput = process.readAllStandardOutput();
    run.standardError = process.readAllStandardError();
    return run;
}

} // namespace widgetstest
