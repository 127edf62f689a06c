// The real program asked to end while it exports a library as a PDF listing or a CSV file, driven from inside
// by the test plugin (tests/driver) as a user's program: a signal, File > Quit or a logout (a signal, and a
// kill five seconds later) at moments of the export's own progress, which the program marks on standard error
// when SHELVARA_EXPORT_TRACE is set (its fetch begun, its books fetched, the asks whether to stop while it
// makes the file's text or lays out and draws the listing, its writing begun, the asks between the pieces it
// writes), ends the program soon (within two seconds on a machine left to it: bench/export-end.sh), by its
// ordered end: status 0, the library's writer mark let go, nothing left in the temporary folder, and the
// export's stop said once on standard error.
//
// Each kind runs on a library just large enough for its phases to be hit (SHELVARA_EXPORT_END_BOOKS sets
// another size: bench/export-end.sh runs the same tables on 100,000 books).

#include "app/shell/ShellTestSupport.h"
#include "bench/BenchLibrary.h"
#include "kit/model/Preferences.h"
#include "platform/core/UserDefaults.h"
#include "platform/store/StoreCheckRecord.h"
#include "support/StartedProgram.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <optional>
#include <vector>

using namespace shelvara;
using shelltest::drivenEnvironment;
using shelltest::keepOffline;
using shelltest::storeOf;
using shelltest::writerMarks;

namespace {

using std::chrono::milliseconds;

#ifdef __SANITIZE_ADDRESS__
// The sanitizer makes the store, the layout and the drawing ten times slower and more: smaller libraries
// meet the same phases, and each way is taken at fewer moments.
constexpr int sanitizedShare = 10;
constexpr bool everyMoment = false;
// Its end runs as much slower, and then walks the whole heap for leaks (the process's exit alone, from
// main()'s return, took up to 2 s at two to three times as many runnable threads as cores): the end's bound
// and a logout's kill (this test's own) are three times as far.
constexpr int slowdown = 3;
constexpr const char* logoutLabel = "a logout (SIGTERM, SIGKILL 15 s later)";
#else
constexpr int sanitizedShare = 1;
constexpr bool everyMoment = true;
constexpr int slowdown = 1;
constexpr const char* logoutLabel = "a logout (SIGTERM, SIGKILL 5 s later)";
#endif
// How soon after the request the program must have ended. The end's own figure, two seconds, is held by
// bench/export-end.sh (SHELVARA_EXPORT_END_BOUND_MS=2000); here the bound leaves a busy machine room, while
// staying short of a logout's kill: a program that did not hear the stop still fails, by its phase, by what
// it went on to do, and by its time.
milliseconds endBound() {
    bool set = false;
    const int asked = qEnvironmentVariableIntValue("SHELVARA_EXPORT_END_BOUND_MS", &set);
    return milliseconds(set && asked > 0 ? asked : slowdown * 4000);
}
// A logout's kill comes this long after its signal.
constexpr milliseconds logoutKill(slowdown * 5000);

struct ExportKind {
    const char* label;
    const char* button;
    const char* stoppedLine;
    // The books of its library, unless SHELVARA_EXPORT_END_BOOKS says: about the fewest with which a File >
    // Quit asked at a third of the making, which reaches the program some 0.15 s later (the driver's steps
    // and the menu), still lands in it. The PDF's making then lasts some 0.6 s, the CSV's 0.25 s: a CSV line
    // is made some fifteen times faster than a listing's entry is laid out and drawn.
    int books;
};

const ExportKind pdfKind{"a PDF export", "Export as PDF", "the PDF export was stopped before it was written",
                         6000 / sanitizedShare};
const ExportKind csvKind{"a CSV export", "Export as CSV", "the CSV export was stopped before it was written",
                         40000 / sanitizedShare};

int libraryBooks(const ExportKind& kind) {
    bool set = false;
    const int asked = qEnvironmentVariableIntValue("SHELVARA_EXPORT_END_BOOKS", &set);
    return set && asked > 0 ? asked : kind.books;
}

// The bound of a wait for the export to get somewhere: its time grows with the library.
milliseconds exportPatience(const ExportKind& kind) {
    return testsupport::patience * (1 + libraryBooks(kind) / 20000);
}

// The library of a size, made once per run of the test program by the benchmarks' filler (authors,
// categories, tags, series, descriptions and reading records, as the program stores them); each program runs
// on a copy.
const QString& exportLibrary(int books) {
    static std::map<int, QString> made;
    QString& folder = made[books];
    if (folder.isEmpty()) {
        const QString root = testsupport::makeTempDir();
        const QByteArray previous = qgetenv("SHELVARA_GROUP_CONTAINER");
        folder = BenchLibrary(QDir(QDir::tempPath()).relativeFilePath(root), books)
                     .make(&BenchLibrary::fillWithRandomBooks, true);
        qputenv("SHELVARA_GROUP_CONTAINER", previous);
    }
    return folder;
}

// The ways a user asks the program to end.
struct Way {
    const char* label;
    // The driver's step that asks; none for a signal.
    const char* step;
    // A logout's kill follows the signal.
    bool logout;
};

const Way signalWay{"SIGTERM", nullptr, false};
const Way quitWay{"File > Quit", "menu:File/Quit Shelvara", false};
const Way logoutWay{logoutLabel, nullptr, true};

// Where an export heard that it was to stop, in the order of its phases; over: it was not, being over first.
enum class Phase { fetch, making, writing, written, over };

const char* phaseName(Phase phase) {
    switch (phase) {
    case Phase::fetch:
        return "in the fetch";
    case Phase::making:
        return "while making";
    case Phase::writing:
        return "while writing";
    case Phase::written:
        return "once the file was written";
    case Phase::over:
        return "never: the export was over first";
    }
    return "";
}

// One mark of the export's trace: the program's milliseconds since the export began, and what.
struct Mark {
    qint64 at = -1;
    QByteArray what;
};

// One start of the real program on a copy of the library, with a temporary folder of its own, that exports
// the library once its main window shows, tracing the export.
class ExportRun {
public:
    ExportRun(const ExportKind& kind, const Way& way, bool toDialog = false) : m_kind(kind), m_way(way) {
        const QString root = testsupport::makeTempDir();
        m_library = root + QStringLiteral("/library");
        m_temporary = root + QStringLiteral("/tmp");
        const QString config = root + QStringLiteral("/config");
        // The runtime folder (the instance's socket) is not the temporary one, which holds the export alone.
        const QString runtime = root + QStringLiteral("/run");
        for (const QString& folder : {m_library, m_temporary, config, runtime})
            QDir().mkpath(folder);
        QFile::setPermissions(runtime,
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        EXPECT_TRUE(QFile::copy(storeOf(exportLibrary(libraryBooks(kind))), storeOf(m_library)));
        platform::UserDefaults preferences(config + QStringLiteral("/shelvara.json"));
        keepOffline(preferences);
        preferences.set(Preferences::isFirstLaunchKey, false);
        // The day's check of the whole file has passed: it does not run beside the export.
        platform::StoreCheckRecord::notePassed(preferences, QFileInfo(storeOf(m_library)).absoluteFilePath());
        m_cue = root + QStringLiteral("/ask");
        QStringList steps = {QStringLiteral("click:Settings"), QStringLiteral("click:Export"),
                             QStringLiteral("click:") + QLatin1String(kind.button)};
        if (way.step)
            steps << QStringLiteral("wait:") + m_cue << QLatin1String(way.step);
        else if (toDialog)
            steps << QStringLiteral("see:Save the Export");
        QProcessEnvironment environment = drivenEnvironment(m_library, config, steps);
        environment.insert(QStringLiteral("SHELVARA_CACHE_DIR"), root + QStringLiteral("/cache"));
        environment.insert(QStringLiteral("TMPDIR"), m_temporary);
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        environment.insert(QStringLiteral("SHELVARA_EXPORT_TRACE"), QStringLiteral("1"));
        m_process.setProcessEnvironment(environment);
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] {
            m_out.append(m_process.readAllStandardOutput());
            // The menu's Quit starts the clock as a signal does.
            if (m_way.step && !m_asked.isValid() &&
                m_out.contains(QByteArray(QByteArray("step done: ") + m_way.step))) {
                m_asked.start();
                m_cueToRequest = m_cued.elapsed();
            }
        });
        QObject::connect(&m_process, &QProcess::readyReadStandardError, [this] {
            const QByteArray read = m_process.readAllStandardError();
            m_err.append(read);
            m_pending.append(read);
            for (qsizetype end = m_pending.indexOf('\n'); end >= 0; end = m_pending.indexOf('\n')) {
                static const QByteArray prefix = "shelvara-export: ";
                const QByteArray line = m_pending.left(end);
                m_pending.remove(0, end + 1);
                if (!line.startsWith(prefix))
                    continue;
                const QByteArray mark = line.mid(prefix.size());
                const qsizetype space = mark.indexOf(' ');
                m_marks.push_back({mark.left(space).toLongLong(), mark.mid(space + 1)});
            }
        });
        QObject::connect(&m_process, &QProcess::finished, [this] {
            if (m_asked.isValid())
                m_took = m_asked.elapsed();
        });
        m_process.start(QStringLiteral(SHELVARA_PROGRAM));
    }
    ~ExportRun() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
        QDir(QFileInfo(m_library).path()).removeRecursively();
    }

    const QString& library() const { return m_library; }
    testsupport::StartedProgram& process() { return m_process; }
    const QByteArray& err() const { return m_err; }
    bool ended() const { return m_process.state() == QProcess::NotRunning; }
    bool failed() const { return m_out.contains("step failed") || ended(); }
    bool killed() const { return m_killed; }
    bool dialogShown() const { return m_out.contains("step done: see:Save the Export"); }
    // What is in the temporary folder.
    QStringList leftInTemporary() const {
        return QDir(m_temporary)
            .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    }
    bool asked() const { return m_askedFor; }
    qint64 took() const { return m_took; }
    // From the moment the test asked to the request reaching the program (the driver's steps for a Quit).
    qint64 cueToRequest() const { return m_cueToRequest; }

    // The first mark that begins with `what`.
    const Mark* mark(const char* what) const {
        const auto found = std::find_if(m_marks.begin(), m_marks.end(),
                                        [what](const Mark& mark) { return mark.what.startsWith(what); });
        return found == m_marks.end() ? nullptr : &*found;
    }
    int asks(const char* phase) const {
        const QByteArray asked = QByteArray(phase) + " ask ";
        return int(std::count_if(m_marks.begin(), m_marks.end(),
                                 [&](const Mark& mark) { return mark.what.startsWith(asked); }));
    }
    // Where the export heard it was to stop: at the first ask answered so, else by the phase its marks
    // reached (a fetch that stops marks nothing; a file made is dropped once it is written, and one handed
    // on says no stop).
    Phase stopHeard() const {
        for (const Mark& mark : m_marks)
            if (mark.what.endsWith(": stop"))
                return mark.what.startsWith("making") ? Phase::making : Phase::writing;
        if (!mark("fetched"))
            return Phase::fetch;
        if (!mark("writing"))
            return Phase::making;
        if (mark("written") && !m_err.contains(m_kind.stoppedLine))
            return Phase::over;
        return Phase::written;
    }
    // The longest time between two of the marks from the fetched books to the written file, each ask whether
    // to stop among them, in the program's milliseconds.
    qint64 longestStretchWithoutAsking() const {
        qint64 longest = 0;
        const Mark* previous = nullptr;
        for (const Mark& mark : m_marks) {
            if (mark.what.startsWith("fetching"))
                continue;
            if (previous)
                longest = std::max(longest, mark.at - previous->at);
            previous = &mark;
        }
        return longest;
    }
    // The program's own threads that still ran once its main() was over (the driver names the threads as
    // the application object goes): its queues' workers and timer, the library's change monitor, the session
    // bus's receiver (its name cut to the system's 15 characters). The end's bound stays (it only sleeps
    // until it ends the process), and so may the close of the monitor's descriptor (it waits in the kernel
    // and touches nothing else). Nothing when main() never got there.
    std::optional<QStringList> ownThreadsLeft() const {
        static const QByteArray said = "threads left: ";
        const qsizetype at = m_out.indexOf(said);
        if (at < 0)
            return std::nullopt;
        const qsizetype end = m_out.indexOf('\n', at);
        const QStringList names =
            QString::fromUtf8(m_out.mid(at + said.size(), end < 0 ? -1 : end - at - said.size()))
                .split(QStringLiteral(", "));
        QStringList own;
        for (const QString& name : names)
            if (name.startsWith(QLatin1String("dispatch-")) || name == QLatin1String("store-monitor") ||
                name == QLatin1String("session-bus-rec"))
                own.append(name);
        return own;
    }
    // What the export marked after an ask answered that it was to stop: nothing, when it stopped there.
    QList<QByteArray> marksAfterTheStop() const {
        QList<QByteArray> after;
        bool stopped = false;
        for (const Mark& mark : m_marks) {
            if (stopped)
                after.append(mark.what);
            stopped = stopped || mark.what.endsWith(": stop");
        }
        return after;
    }

    // Asks the program to end, as the way does.
    void ask() {
        m_askedFor = true;
        m_cued.start();
        if (m_way.step) {
            QFile(m_cue).open(QIODevice::WriteOnly);
            return;
        }
        m_asked.start();
        ::kill(pid_t(m_process.processId()), SIGTERM);
    }
    // A logout's kill, once it is due.
    void keepUp() {
        if (m_way.logout && m_asked.isValid() && !ended() && !m_killed &&
            m_asked.elapsed() >= logoutKill.count()) {
            m_killed = true;
            ::kill(pid_t(m_process.processId()), SIGKILL);
        }
    }

    QString describe() const {
        return QStringLiteral("took %1 ms\nout: %2\nerr: %3")
            .arg(QString::number(m_took), QString::fromUtf8(m_out), QString::fromUtf8(m_err).right(3000));
    }

private:
    const ExportKind& m_kind;
    const Way& m_way;
    QString m_library;
    QString m_temporary;
    QString m_cue;
    testsupport::StartedProgram m_process;
    QByteArray m_out;
    QByteArray m_err;
    QByteArray m_pending;
    std::vector<Mark> m_marks;
    QElapsedTimer m_asked;
    QElapsedTimer m_cued;
    qint64 m_cueToRequest = 0;
    bool m_askedFor = false;
    bool m_killed = false;
    qint64 m_took = -1;
};

// An export left to finish: how many times it asked whether to stop while it made the file, and while it
// wrote it, and the file's size.
struct Course {
    int makingAsks = 0;
    int writingAsks = 0;
    qint64 fileBytes = 0;
};

// The file is written in pieces of this size, asking whether to stop before each.
constexpr qint64 writtenPiece = 4 << 20;

Course measure(const ExportKind& kind) {
    ExportRun run(kind, signalWay, true);
    EXPECT_TRUE(
        testsupport::waitUntil([&] { return run.dialogShown() || run.failed(); }, exportPatience(kind)))
        << run.describe().toStdString();
    EXPECT_TRUE(run.dialogShown()) << run.describe().toStdString();
    Course course{run.asks("making"), run.asks("writing")};
    const Mark* fetching = run.mark("fetching");
    const Mark* fetched = run.mark("fetched");
    const Mark* writing = run.mark("writing");
    const Mark* written = run.mark("written");
    if (writing)
        course.fileBytes = writing->what.split(' ').value(1).toLongLong();
    if (fetching && fetched && writing && written) {
        std::printf("[ measured ] %s of %d books: fetched in %lld ms, made in %lld ms (%d asks whether to "
                    "stop), %s written in %lld ms (%d asks)\n",
                    kind.label, libraryBooks(kind), static_cast<long long>(fetched->at - fetching->at),
                    static_cast<long long>(writing->at - fetched->at), course.makingAsks,
                    writing->what.mid(int(std::strlen("writing "))).constData(),
                    static_cast<long long>(written->at - writing->at), course.writingAsks);
        std::printf("[ measured ] %s: the longest stretch without an ask whether to stop, from the fetched "
                    "books to the written file: %lld ms\n",
                    kind.label, static_cast<long long>(run.longestStretchWithoutAsking()));
    } else {
        ADD_FAILURE() << "an export that finished without marking each phase\n"
                      << run.describe().toStdString();
    }
    run.ask();
    EXPECT_TRUE(testsupport::waitUntil([&] { return run.ended(); }, testsupport::patience));
    return course;
}

// A moment of the export, as its marks tell it, and where it must hear the stop asked for then: one that
// leaves the phase's rest to come hears it in that phase.
struct Moment {
    std::string label;
    std::function<bool(const ExportRun&)> reached;
    // The last phase the stop may be heard in.
    Phase latest;
    // A File > Quit reaches the program a few of the driver's steps after it is asked for: the moments from
    // which the export's phase lasts long enough for it to land there.
    bool forQuit;
};

// The table of one kind of export: each way of asking the program to end at each moment of the export.
void endAtEveryMoment(const ExportKind& kind) {
    // The figures show as they come, in a log too.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QElapsedTimer whole;
    whole.start();
    ASSERT_TRUE(QFileInfo::exists(storeOf(exportLibrary(libraryBooks(kind)))));
    std::printf("[ measured ] the library of %d books ready in %lld ms (made once per run of the test "
                "program)\n",
                libraryBooks(kind), static_cast<long long>(whole.elapsed()));
    const Course course = measure(kind);
    // Enough asks for a third, two thirds and the last to be three moments.
    ASSERT_GE(course.makingAsks, 3) << "the making hardly asks whether to stop";
    ASSERT_GE(course.writingAsks, 1) << "the writing never asks whether to stop";
    const int third = course.makingAsks / 3;
    const int twoThirds = course.makingAsks * 2 / 3;
    const auto atAsk = [](int ask) {
        return [ask](const ExportRun& run) { return run.asks("making") >= ask; };
    };
    const auto atMark = [](const char* what) {
        return [what](const ExportRun& run) { return !!run.mark(what); };
    };
    const Moment fetching{"as the fetch begins", atMark("fetching"), Phase::making, true};
    const Moment fetched{"once the books are fetched", atMark("fetched"), Phase::making, true};
    const Moment atThird{"at a third of the making (ask " + std::to_string(third) + ")", atAsk(third),
                         Phase::making, true};
    const Moment atTwoThirds{"at two thirds of the making (ask " + std::to_string(twoThirds) + ")",
                             atAsk(twoThirds), Phase::making, false};
    // The last ask is followed at once by the writing; the stop is heard while writing or once written.
    const Moment lastAsk{"at the making's last ask (ask " + std::to_string(course.makingAsks) + ")",
                         atAsk(course.makingAsks), Phase::written, false};
    // A file of several pieces hears the stop between them.
    const Moment writing{"as the writing begins", atMark("writing"),
                         course.fileBytes > writtenPiece ? Phase::writing : Phase::written, false};

    struct Row {
        const Way* way;
        const Moment* moment;
    };
    std::vector<Row> rows;
    for (const Way* way : {&signalWay, &quitWay, &logoutWay})
        for (const Moment* moment : {&fetching, &fetched, &atThird, &atTwoThirds, &lastAsk, &writing})
            if ((way != &quitWay || moment->forQuit) &&
                (everyMoment || moment == &atThird || moment == &writing))
                rows.push_back({way, moment});

    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.way->label) + ", " + row.moment->label);
        std::unique_ptr<ExportRun> started;
        // A request that came too late to be heard in the phase aimed at (the machine's load held the
        // request back while the export went on) is asked again in a new run.
        for (int attempt = 0; attempt < 4; ++attempt) {
            started = std::make_unique<ExportRun>(kind, *row.way);
            ExportRun& run = *started;
            testsupport::waitUntil(
                [&] {
                    run.keepUp();
                    if (!run.asked() && row.moment->reached(run))
                        run.ask();
                    return run.ended() || (!run.asked() && run.failed());
                },
                exportPatience(kind) + testsupport::patience);
            if (!run.ended() || run.stopHeard() <= row.moment->latest)
                break;
            std::printf("[ measured ] %s, %s, %s: the stop was heard only %s; again\n", kind.label,
                        row.way->label, row.moment->label.c_str(), phaseName(run.stopHeard()));
        }
        ExportRun& run = *started;
        ASSERT_TRUE(run.asked()) << "never got there\n" << run.describe().toStdString();
        ASSERT_TRUE(run.ended()) << run.describe().toStdString();
        std::printf(
            "[ measured ] %s, %s, %s%s: the stop heard %s, the program ended %lld ms after the "
            "request\n",
            kind.label, row.way->label, row.moment->label.c_str(),
            row.way->step
                ? QByteArray(" (chosen " + QByteArray::number(run.cueToRequest()) + " ms later)").constData()
                : "",
            phaseName(run.stopHeard()), static_cast<long long>(run.took()));
        EXPECT_LE(run.stopHeard(), row.moment->latest) << "asked too late\n" << run.describe().toStdString();
        EXPECT_TRUE(run.marksAfterTheStop().isEmpty())
            << "went on once it heard the stop: " << run.marksAfterTheStop().join(", ").toStdString();
        EXPECT_FALSE(run.killed()) << run.describe().toStdString();
        EXPECT_GE(run.took(), 0) << run.describe().toStdString();
        EXPECT_LE(run.took(), endBound().count()) << run.describe().toStdString();
        EXPECT_EQ(run.process().exitStatus(), QProcess::NormalExit) << run.describe().toStdString();
        EXPECT_EQ(run.process().exitCode(), 0) << run.describe().toStdString();
        EXPECT_EQ(writerMarks(run.library()), QStringList());
        EXPECT_TRUE(run.leftInTemporary().isEmpty()) << run.leftInTemporary().join(u' ').toStdString();
        EXPECT_EQ(run.err().count(kind.stoppedLine), 1) << run.describe().toStdString();
        EXPECT_FALSE(run.err().contains("did not end in time")) << run.describe().toStdString();
        // A thread that outlives main() runs on while the statics go: a worker of the queues whose idle time
        // ran out then ended there, crashing the process.
        EXPECT_EQ(run.ownThreadsLeft(), QStringList()) << run.describe().toStdString();
    }
    std::printf("[ measured ] %s: the whole table took %lld ms\n", kind.label,
                static_cast<long long>(whole.elapsed()));
}

} // namespace

// A PDF export asked to end by a signal and by a logout as its fetch begins, once its books are fetched, at a
// third, two thirds and the last of its asks while it lays out and draws the listing and as its writing
// begins, and by File > Quit at the first three of those moments. Each program ends by itself within two
// seconds of the request, with status 0, its writer's mark let go, no file or folder left in its temporary
// folder, and the export's stop said once.
TEST(ExportEnd, APdfExportEndsQuicklyAndLeavesNothingAtAnyMoment) {
    endAtEveryMoment(pdfKind);
}

// The same for a CSV export, whose asks come while it makes the file's text and between the pieces it writes.
TEST(ExportEnd, ACsvExportEndsQuicklyAndLeavesNothingAtAnyMoment) {
    endAtEveryMoment(csvKind);
}
