// The real program, started as a user's would be, ends when it is asked to (SIGTERM, SIGINT, SIGHUP) whatever
// it shows: the main window, a sheet, an alert (the one before the main window too), an import under way
// and the import's result. It ends within a few seconds with its status, lets its writer's mark go and
// leaves the library whole, an import cut at a batch boundary. A second request during the end ends the
// process at once, and a start during the end is never refused. The program is driven into each state from
// inside by the test plugin (tests/driver), and each case runs on a library of its own, side by side with
// the others.

#include "app/shell/startup/ProgramEnd.h"
#include "app/shell/HeldReadSnapshot.h"
#include "app/shell/ShellTestSupport.h"
#include "kit/model/Preferences.h"
#include "kit/persistence/CoreDataBookRepository.h"
#include "kit/persistence/PersistenceTestSupport.h"
#include "platform/core/LongWork.h"
#include "platform/core/UserDefaults.h"
#include "platform/store/SqliteConnection.h"
#include "platform/store/SqliteTransaction.h"
#include "platform/store/StoreDamage.h"
#include "platform/store/StoreWriterMarks.h"
#include "support/StartedProgram.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <csignal>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <thread>
#include <unistd.h>

using namespace shelvara;
using shelltest::drivenEnvironment;
using shelltest::keepOffline;
using shelltest::storedBooks;
using shelltest::storeOf;
using shelltest::writerMarks;

namespace {

using std::chrono::milliseconds;

// Generous: the program ends in well under a second on an idle machine; the bound only tells an end from a
// program that runs on.
constexpr milliseconds endBound = 3 * ProgramEnd::bound;
constexpr milliseconds stateBound = shelltest::programBound;
constexpr int importedBooks = 40000;
constexpr qsizetype batch = CoreDataBookRepository::insertBatchSize;
enum class State { mainWindow, welcome, bookForm, damagedAtStart, importUnderWay, importFinished };

// Settings, Import, the file, and once it is read, the screen's Import button.
QStringList importSteps() {
    return {QStringLiteral("click:Settings"),
            QStringLiteral("click:Import"),
            QStringLiteral("click:File: Choose a CSV file"),
            QStringLiteral("file:") + shelltest::sampleImportFile(importedBooks),
            QStringLiteral("see:File: ") + QFileInfo(shelltest::sampleImportFile(importedBooks)).fileName(),
            QStringLiteral("click:Import")};
}

struct Case {
    const char* label;
    State state;
    // The steps that bring the program there (ProgramDriver).
    QStringList steps() const {
        switch (state) {
        case State::mainWindow:
            return {QStringLiteral("see:Shelvara")};
        case State::welcome:
            return {QStringLiteral("see:Welcome to Shelvara")};
        case State::bookForm:
            return {QStringLiteral("key:Ctrl+N"), QStringLiteral("type:Book title=A Book Typed In")};
        case State::damagedAtStart:
            return {QStringLiteral("see:Your library file is damaged")};
        case State::importUnderWay:
            return importSteps();
        case State::importFinished:
            return importSteps() << QStringLiteral("see:Import Finished");
        }
        return {};
    }
    int exitCode() const { return state == State::damagedAtStart ? 1 : 0; }
};

const Case cases[] = {
    {"the main window alone", State::mainWindow},
    {"the welcome sheet of a first start", State::welcome},
    {"the book form with a typed title", State::bookForm},
    {"the alert of a damaged library at start", State::damagedAtStart},
    {"an import under way", State::importUnderWay},
    {"the import's result alert", State::importFinished},
};

// One start of the program on a library of its own (or in `folder`); its closes of its watches of files
// held until the file `watchClosesHeldUntil` exists, when one is named (holdWatchCloses).
class Start {
public:
    explicit Start(const Case& c, const QString& folder = {}, const QString& watchClosesHeldUntil = {})
        : m_case(c) {
        m_root = testsupport::makeTempDir();
        m_folder = folder.isEmpty() ? m_root + QStringLiteral("/library") : folder;
        QDir().mkpath(m_folder);
        const QString config = m_root + QStringLiteral("/config");
        QDir().mkpath(config);
        platform::UserDefaults preferences(config + QStringLiteral("/shelvara.json"));
        keepOffline(preferences);
        if (c.state != State::welcome)
            preferences.set(Preferences::isFirstLaunchKey, false);
        if (c.state == State::damagedAtStart) {
            persistencetest::badStoreFiles().at(1).make(m_folder);
            m_damagedDigest = persistencetest::fileDigest(storeOf(m_folder));
        }
        QProcessEnvironment environment = drivenEnvironment(m_folder, config, c.steps());
        environment.insert(QStringLiteral("SHELVARA_CACHE_DIR"), m_root + QStringLiteral("/cache"));
        if (!watchClosesHeldUntil.isEmpty())
            shelltest::holdWatchCloses(environment, watchClosesHeldUntil);
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput,
                         [this] { m_out.append(m_process.readAllStandardOutput()); });
        QObject::connect(&m_process, &QProcess::readyReadStandardError,
                         [this] { m_err.append(m_process.readAllStandardError()); });
        QObject::connect(&m_process, &QProcess::finished, [this] {
            if (m_signalled.isValid())
                m_took = m_signalled.elapsed();
        });
        m_process.start(QStringLiteral(SHELVARA_PROGRAM));
    }

    const Case& testCase() const { return m_case; }
    const QString& folder() const { return m_folder; }
    testsupport::StartedProgram& process() { return m_process; }
    const QByteArray& err() const { return m_err; }
    // In its state: an import is under way once its first batches are stored.
    bool ending() const { return m_out.contains("\nending"); }
    bool ready() const {
        return m_out.contains("steps done") &&
               (m_case.state != State::importUnderWay || storedBooks(m_folder).value_or(0) > 0);
    }
    bool failed() const { return m_out.contains("step failed") || m_process.state() == QProcess::NotRunning; }
    bool ended() const { return m_process.state() == QProcess::NotRunning; }
    // The first signal's time is kept.
    void signal(int number) {
        if (!m_signalled.isValid())
            m_signalled.start();
        if (m_process.state() != QProcess::NotRunning)
            ::kill(pid_t(m_process.processId()), number);
    }
    bool signalled() const { return m_signalled.isValid(); }
    milliseconds sinceSignal() const {
        return milliseconds(m_signalled.isValid() ? m_signalled.elapsed() : 0);
    }
    // From the first signal to the process's end.
    bool endedWithin(milliseconds bound) const { return m_took >= 0 && m_took <= bound.count(); }
    QByteArray damagedDigest() const { return m_damagedDigest; }
    QString describe() const {
        return QStringLiteral("%1\nout: %2\nerr: %3")
            .arg(QLatin1String(m_case.label), QString::fromUtf8(m_out), QString::fromUtf8(m_err).right(2000));
    }

private:
    const Case& m_case;
    QString m_root;
    QString m_folder;
    testsupport::StartedProgram m_process;
    QByteArray m_out;
    QByteArray m_err;
    QByteArray m_damagedDigest;
    QElapsedTimer m_signalled;
    qint64 m_took = -1;
};

// Asks every run to end as soon as it is in its state, and waits for all of them to end (or to fail to get
// there).
void endEachOnceInItsState(std::vector<std::unique_ptr<Start>>& runs, int signal) {
    testsupport::waitUntil(
        [&] {
            bool over = true;
            for (const auto& run : runs) {
                if (!run->signalled() && run->ready() && !run->ended())
                    run->signal(signal);
                over = over && (run->ended() || (!run->signalled() && run->failed()));
            }
            return over;
        },
        stateBound + endBound);
}

void expectEndedAsAsked(Start& run, const char* signalName) {
    const std::string label = std::string(run.testCase().label) + ", " + signalName;
    ASSERT_TRUE(run.signalled()) << label << " never got there\n" << run.describe().toStdString();
    ASSERT_TRUE(run.ended() && run.endedWithin(endBound)) << label << " did not end\n"
                                                          << run.describe().toStdString();
    EXPECT_EQ(run.process().exitStatus(), QProcess::NormalExit) << label;
    EXPECT_EQ(run.process().exitCode(), run.testCase().exitCode()) << label << "\n"
                                                                   << run.describe().toStdString();
    EXPECT_EQ(writerMarks(run.folder()), QStringList()) << label;
    if (run.testCase().state == State::damagedAtStart) {
        EXPECT_EQ(persistencetest::fileDigest(storeOf(run.folder())), run.damagedDigest()) << label;
        return;
    }
    EXPECT_EQ(shelltest::integrity(storeOf(run.folder())), QStringLiteral("ok")) << label;
    const qint64 stored = storedBooks(run.folder()).value_or(-1);
    switch (run.testCase().state) {
    case State::importUnderWay:
        // Cut short at a batch boundary.
        EXPECT_TRUE(stored > 0 && stored < importedBooks && stored % batch == 0) << label << ": " << stored;
        break;
    case State::importFinished:
        EXPECT_EQ(stored, importedBooks) << label;
        break;
    default:
        // The typed book was never saved: it goes as with the menu's Quit.
        EXPECT_EQ(stored, 0) << label;
    }
}

} // namespace

TEST(ProgramEnd, OneSignalEndsTheProgramWhateverItShows) {
    ASSERT_FALSE(shelltest::sampleImportFile(importedBooks).isEmpty())
        << "cannot read " << SHELVARA_GOODREADS_SAMPLE;
    const std::pair<int, const char*> requests[] = {
        {SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"}, {SIGHUP, "SIGHUP"}};
    for (const auto& [number, name] : requests) {
        SCOPED_TRACE(name);
        std::vector<std::unique_ptr<Start>> runs;
        for (const Case& c : cases)
            runs.push_back(std::make_unique<Start>(c));
        endEachOnceInItsState(runs, number);
        for (const auto& run : runs)
            expectEndedAsAsked(*run, name);
    }
}

namespace {

const Case importUnderWay{"an import under way", State::importUnderWay};
const Case mainWindow{"a later start", State::mainWindow};

// Another program reading the library inside a read transaction, begun while an import was under way: as
// the program ends, its fold of the import's later batches into the file waits for that reader (for a short
// while at most).
class HeldRead {
public:
    bool hold(const QString& folder) { return bool(m_snapshot.take(storeOf(folder))); }
    void release() { m_snapshot.release(); }

private:
    testsupport::HeldReadSnapshot m_snapshot;
};

// An import under way, asked to end once while another program reads the library from before the import's
// latest batches: the end waits for that reader as it folds the log into the file.
bool heldInItsEnd(Start& run, HeldRead& other) {
    const bool ready = testsupport::waitUntil([&] { return run.ready() || run.failed(); }, stateBound);
    EXPECT_TRUE(ready && run.ready() && !run.ended()) << run.describe().toStdString();
    if (!run.ready() || !other.hold(run.folder()))
        return false;
    // A batch stored after the reader began.
    const qint64 before = storedBooks(run.folder()).value_or(0);
    testsupport::waitUntil([&] { return storedBooks(run.folder()).value_or(0) > before || run.ended(); });
    run.signal(SIGTERM);
    const bool ending = testsupport::waitUntil([&] { return run.ending() || run.ended(); }, endBound);
    EXPECT_TRUE(ending && !run.ended()) << run.describe().toStdString();
    return ending && !run.ended();
}

void expectWholeAndCut(const QString& folder) {
    EXPECT_EQ(shelltest::integrity(storeOf(folder)), QStringLiteral("ok"));
    const qint64 stored = storedBooks(folder).value_or(-1);
    EXPECT_TRUE(stored > 0 && stored < importedBooks && stored % batch == 0) << stored;
}

} // namespace

// While the program ends, a second request (after the moment of the first) ends the process at once: the
// store keeps what it committed, and the writer's mark stays so that the next start checks the file.
TEST(ProgramEnd, ASecondSignalDuringTheEndEndsTheProcessAtOnce) {
    ASSERT_FALSE(shelltest::sampleImportFile(importedBooks).isEmpty());
    Start run(importUnderWay);
    HeldRead other;
    ASSERT_TRUE(heldInItsEnd(run, other));
    // Asked again, every 50 ms, until a request ends it: those within the moment of the first belong to it
    // (the end, held up, goes on), and the first one after the moment ends the process at once.
    ASSERT_FALSE(run.ended()) << run.describe().toStdString();
    QElapsedTimer sinceAsked;
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            if (!sinceAsked.isValid() || sinceAsked.elapsed() >= 50) {
                run.signal(SIGTERM);
                sinceAsked.start();
            }
            return run.ended();
        },
        endBound))
        << run.describe().toStdString();
    // Ended by the signal itself, not by itself (which ends with status 0).
    EXPECT_EQ(run.process().exitStatus(), QProcess::CrashExit) << run.describe().toStdString();
    other.release();
    EXPECT_NE(writerMarks(run.folder()), QStringList());
    expectWholeAndCut(run.folder());
}

// A start during an end (held up by another program's reader) is not refused: it finds no running program
// and starts on its own once the first has ended, which lets its library go whole.
TEST(ProgramEnd, AStartDuringAnEndIsNotRefused) {
    ASSERT_FALSE(shelltest::sampleImportFile(importedBooks).isEmpty());
    Start run(importUnderWay);
    HeldRead other;
    ASSERT_TRUE(heldInItsEnd(run, other));
    const qint64 firstProcess = run.process().processId();
    Start later(mainWindow, run.folder());
    ASSERT_TRUE(testsupport::waitUntil([&] { return run.ended(); }, endBound))
        << run.describe().toStdString();
    EXPECT_EQ(run.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run.process().exitCode(), 0) << run.describe().toStdString();
    // The first one let its mark go (the later start may hold its own by now).
    for (const QString& mark : writerMarks(run.folder()))
        EXPECT_FALSE(mark.startsWith(QString::number(firstProcess) + u'-')) << mark.toStdString();
    other.release();

    ASSERT_TRUE(testsupport::waitUntil([&] { return later.ready() || later.failed(); }, stateBound));
    EXPECT_FALSE(later.err().contains("refused")) << later.describe().toStdString();
    ASSERT_TRUE(later.ready() && !later.ended()) << later.describe().toStdString();
    later.signal(SIGTERM);
    ASSERT_TRUE(testsupport::waitUntil([&] { return later.ended(); }, endBound));
    EXPECT_EQ(later.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(later.process().exitCode(), 0) << later.describe().toStdString();
    EXPECT_EQ(writerMarks(run.folder()), QStringList());
    expectWholeAndCut(run.folder());
}

// The end lets the library go before anything that may wait in the kernel: the close of the program's
// watches of files waits there until the system has freed what they held (seconds on a busy machine), and
// the process's own end after it. Held in its last such close, on its main thread, the ending program has let
// its library's locks go: a later start becomes the program at once, without waiting for it.
TEST(ProgramEnd, AStartWhileTheEndingProgramClosesItsWatchesBecomesTheProgramAtOnce) {
    const QString released = testsupport::makeTempDir() + QStringLiteral("/released");
    Start run(cases[0], {}, released);
    ASSERT_TRUE(testsupport::waitUntil([&] { return run.ready() || run.failed(); }, stateBound));
    ASSERT_TRUE(run.ready() && !run.ended()) << run.describe().toStdString();
    run.signal(SIGTERM);
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return run.err().contains("holding a watch's close on the main thread") || run.ended(); },
        endBound));
    ASSERT_FALSE(run.ended()) << run.describe().toStdString();

    Start later(mainWindow, run.folder());
    // A start that found the library held would say after a second what it waits for.
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return later.ready() || later.failed() || later.err().contains("waiting for it"); },
        stateBound));
    EXPECT_TRUE(later.ready() && !later.ended()) << later.describe().toStdString();
    EXPECT_FALSE(later.err().contains("waiting for it")) << later.describe().toStdString();
    EXPECT_FALSE(run.ended()) << run.describe().toStdString();

    // Let go, the first one ends as any end does.
    QFile(released).open(QIODevice::WriteOnly);
    ASSERT_TRUE(testsupport::waitUntil([&] { return run.ended(); }, endBound))
        << run.describe().toStdString();
    EXPECT_EQ(run.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run.process().exitCode(), 0) << run.describe().toStdString();
    later.signal(SIGTERM);
    ASSERT_TRUE(testsupport::waitUntil([&] { return later.ended(); }, endBound))
        << later.describe().toStdString();
    EXPECT_EQ(later.process().exitCode(), 0) << later.describe().toStdString();
    EXPECT_EQ(writerMarks(run.folder()), QStringList());
    EXPECT_EQ(shelltest::integrity(storeOf(run.folder())), QStringLiteral("ok"));
}

// A session's stop sends SIGTERM and SIGHUP together, a closing terminal may send SIGHUP twice, a user
// presses Ctrl+C and then closes the terminal: signals within a moment of the first are one request, and the
// program ends as from one (status 0, its mark let go), here while its end waits for another program's
// reader.
TEST(ProgramEnd, SignalsThatComeTogetherAreOneRequest) {
    ASSERT_FALSE(shelltest::sampleImportFile(importedBooks).isEmpty());
    struct Request {
        const char* label;
        int first;
        int second;
        // After the first.
        milliseconds then;
    };
    const Request requests[] = {
        {"SIGTERM and SIGHUP together", SIGTERM, SIGHUP, milliseconds(0)},
        {"SIGHUP twice", SIGHUP, SIGHUP, milliseconds(100)},
        {"SIGINT, then SIGTERM", SIGINT, SIGTERM, milliseconds(190)},
    };
    for (const Request& request : requests) {
        SCOPED_TRACE(request.label);
        Start run(importUnderWay);
        ASSERT_TRUE(testsupport::waitUntil([&] { return run.ready() || run.failed(); }, stateBound));
        ASSERT_TRUE(run.ready() && !run.ended()) << run.describe().toStdString();
        HeldRead other;
        ASSERT_TRUE(other.hold(run.folder()));
        const qint64 before = storedBooks(run.folder()).value_or(0);
        testsupport::waitUntil([&] { return storedBooks(run.folder()).value_or(0) > before || run.ended(); });
        run.signal(request.first);
        testsupport::waitUntil([&] { return run.sinceSignal() >= request.then; });
        run.signal(request.second);
        // The end waits for the other program's reader.
        ASSERT_TRUE(testsupport::waitUntil([&] { return run.ending() || run.ended(); }, endBound));
        ASSERT_FALSE(run.ended()) << run.describe().toStdString();
        other.release();
        ASSERT_TRUE(testsupport::waitUntil([&] { return run.ended(); }, endBound))
            << run.describe().toStdString();
        EXPECT_EQ(run.process().exitStatus(), QProcess::NormalExit) << run.describe().toStdString();
        EXPECT_EQ(run.process().exitCode(), 0) << run.describe().toStdString();
        EXPECT_FALSE(run.err().contains("did not end")) << run.describe().toStdString();
        EXPECT_EQ(writerMarks(run.folder()), QStringList());
        expectWholeAndCut(run.folder());
    }
}

// Past its bound the end says what held it up, and names the library's work only when store work was still
// under way (a write, or a wait for another program's write): an end held up elsewhere is not blamed on it.
// Its status is that of any end: 1 once damage is known.
TEST(ProgramEnd, TheBoundNamesTheLibrarysWorkOnlyWhenItWasUnderWayAndKeepsTheStatusOfDamage) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    using testing::HasSubstr;
    EXPECT_EXIT(ProgramEnd::endAtTheBound(), testing::ExitedWithCode(0),
                testing::AllOf(HasSubstr("did not end within"), testing::Not(HasSubstr("library"))));
    EXPECT_EXIT(
        {
            auto connection = platform::SqliteConnection::open(testsupport::makeTempDir() + u"/t.sqlite"_qs);
            auto writing =
                connection
                    ? platform::SqliteTransaction::begin(**connection,
                                                         platform::SqliteTransaction::Kind::write)
                    : platform::Result<platform::SqliteTransaction>(platform::fail(connection.error()));
            if (writing)
                ProgramEnd::endAtTheBound();
            ::_exit(3);
        },
        testing::ExitedWithCode(0), HasSubstr("the library's work did not end in time"));
    // Damage known by then keeps its status: the end came by the bound, the library was still found damaged.
    EXPECT_EXIT(
        {
            platform::StoreDamage::report(testsupport::makeTempDir() + u"/t.sqlite"_qs,
                                          u"database disk image is malformed"_qs);
            ProgramEnd::endAtTheBound();
        },
        testing::ExitedWithCode(1), HasSubstr("did not end within"));
}

namespace {

// The same folder in the death test's child, which runs the test from its start again (it inherits the
// environment).
QString folderSharedWithTheChild(const char* name) {
    if (qEnvironmentVariableIsEmpty(name))
        qputenv(name, QFile::encodeName(testsupport::makeTempDir()));
    return qEnvironmentVariable(name);
}

} // namespace

// The last resort, when work on other threads does not stop in time: the line says what still ran (by the
// names long work gives itself, or else that it ran on another thread), and the program's writer mark goes
// when none of its writes is under way; a write under way keeps it, and the line says so.
TEST(ProgramEnd, TheLastResortSaysWhatStillRanAndLetsTheMarkGoUnlessAWriteIsUnderWay) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    using testing::HasSubstr;
    using testing::Not;
    struct Case {
        const char* label;
        const char* folderVariable;
        bool named;
        bool writing;
    };
    const Case cases[] = {
        {"named work, nothing written", "SHELVARA_TEST_LAST_RESORT_IDLE", true, false},
        {"unnamed work, nothing written", "SHELVARA_TEST_LAST_RESORT_UNNAMED", false, false},
        {"named work, a write under way", "SHELVARA_TEST_LAST_RESORT_WRITING", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const QString folder = folderSharedWithTheChild(c.folderVariable);
        EXPECT_EXIT(
            {
                const auto mark = platform::StoreWriterMarks::hold(storeOf(folder));
                std::atomic<bool> running{false};
                std::thread([&running, named = c.named] {
                    std::optional<platform::LongWork::Scope> scope;
                    if (named)
                        scope.emplace("the import");
                    running = true;
                    for (;;)
                        ::pause();
                }).detach();
                while (!running)
                    std::this_thread::yield();
                auto connection = platform::SqliteConnection::open(storeOf(folder));
                std::optional<platform::SqliteTransaction> writing;
                if (connection && c.writing)
                    if (auto begun = platform::SqliteTransaction::begin(
                            **connection, platform::SqliteTransaction::Kind::write))
                        writing.emplace(std::move(*begun));
                if (!mark || !connection || c.writing != writing.has_value())
                    ::_exit(3);
                ProgramEnd::cutShort("work did not stop in time", 0);
            },
            testing::ExitedWithCode(0),
            testing::AllOf(
                HasSubstr("work did not stop in time; ended without waiting more for what still ran: " +
                          std::string(c.named ? "the import" : "work on another thread")),
                c.writing
                    ? testing::Matcher<const std::string&>(HasSubstr("a write of the library was under way"))
                    : Not(HasSubstr("write"))));
        EXPECT_EQ(writerMarks(folder).size(), c.writing ? 1 : 0)
            << writerMarks(folder).join(u' ').toStdString();
    }
}
