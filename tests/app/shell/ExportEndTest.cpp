// The real program asked to end while it exports a library of 100,000 books as a PDF listing or a CSV file,
// driven from inside by the test plugin (tests/driver) as a user's program: a signal, File > Quit or a logout
// (a signal, and a kill five seconds later) at any moment from the click on the export to the save dialog
// (the books fetched, made into books, the file's text or the listing's runs of pages made and drawn, the
// file written) ends the program within two seconds, by its ordered end: status 0, the library's writer mark
// let go, nothing left in the temporary folder, and the export's stop said on standard error.

#include "app/shell/ShellTestSupport.h"
#include "bench/BenchLibrary.h"
#include "kit/model/Preferences.h"
#include "platform/core/UserDefaults.h"
#include "platform/store/StoreCheckRecord.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <csignal>
#include <cstdio>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

using namespace shelvara;
using shelltest::drivenEnvironment;
using shelltest::keepOffline;
using shelltest::storeOf;
using shelltest::writerMarks;

namespace {

using std::chrono::milliseconds;

#ifdef __SANITIZE_ADDRESS__
// The sanitizer makes the store, the layout and the drawing ten times slower and more: a small library meets
// the same phases, each way is taken at one moment of the export's own and as its writing begins, and the end
// has more time, still well before a logout's kill.
constexpr int libraryBooks = 3000;
constexpr bool everyMoment = false;
constexpr milliseconds endBound(4000);
constexpr milliseconds stateBound(600000);
#else
constexpr int libraryBooks = 100000;
constexpr bool everyMoment = true;
constexpr milliseconds endBound(2000);
constexpr milliseconds stateBound(120000);
#endif
// A logout's kill comes this long after its signal.
constexpr milliseconds logoutKill(5000);

// The library, made once per run of the test program by the benchmarks' filler (authors, categories, tags,
// series, descriptions and reading records, as the program stores them); each program runs on a copy.
const QString& exportLibrary() {
    static const QString made = [] {
        const QString root = testsupport::makeTempDir();
        const QByteArray previous = qgetenv("SHELVARA_GROUP_CONTAINER");
        const QString folder = BenchLibrary(QDir(QDir::tempPath()).relativeFilePath(root), libraryBooks)
                                   .make(&BenchLibrary::fillWithRandomBooks, true);
        qputenv("SHELVARA_GROUP_CONTAINER", previous);
        return folder;
    }();
    return made;
}

enum class Kind { pdf, csv };

struct ExportKind {
    const char* label;
    Kind kind;
    const char* button;
    const char* stoppedLine;
};

const ExportKind exportKinds[] = {
    {"a PDF export", Kind::pdf, "Export as PDF", "the PDF export was stopped before it was written"},
    {"a CSV export", Kind::csv, "Export as CSV", "the CSV export was stopped before it was written"},
};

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
const Way logoutWay{"a logout (SIGTERM, SIGKILL 5 s later)", nullptr, true};

// One start of the real program on a copy of the library, with a temporary folder of its own, that exports
// the library once its main window shows.
class ExportRun {
public:
    ExportRun(const ExportKind& kind, const Way& way) : m_kind(kind), m_way(way) {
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
        EXPECT_TRUE(QFile::copy(storeOf(exportLibrary()), storeOf(m_library)));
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
        else
            steps << QStringLiteral("see:Save the Export");
        QProcessEnvironment environment = drivenEnvironment(m_library, config, steps);
        environment.insert(QStringLiteral("SHELVARA_CACHE_DIR"), root + QStringLiteral("/cache"));
        environment.insert(QStringLiteral("TMPDIR"), m_temporary);
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        m_process.setProcessEnvironment(environment);
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] {
            m_out.append(m_process.readAllStandardOutput());
            if (!m_clicked.isValid() &&
                m_out.contains(QByteArray(QByteArray("step done: click:") + m_kind.button)))
                m_clicked.start();
            // The menu's Quit starts the clock as a signal does.
            if (m_way.step && !m_asked.isValid() &&
                m_out.contains(QByteArray(QByteArray("step done: ") + m_way.step))) {
                m_asked.start();
                m_askedAt = m_since.elapsed();
            }
        });
        QObject::connect(&m_process, &QProcess::readyReadStandardError,
                         [this] { m_err.append(m_process.readAllStandardError()); });
        QObject::connect(&m_process, &QProcess::finished, [this] {
            if (m_asked.isValid())
                m_took = m_asked.elapsed();
        });
        m_process.start(QStringLiteral(SHELVARA_PROGRAM));
        m_since.start();
    }
    ~ExportRun() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
        QDir(QFileInfo(m_library).path()).removeRecursively();
    }

    const QString& library() const { return m_library; }
    const QString& temporary() const { return m_temporary; }
    QProcess& process() { return m_process; }
    const QByteArray& err() const { return m_err; }
    bool ended() const { return m_process.state() == QProcess::NotRunning; }
    bool failed() const { return m_out.contains("step failed") || ended(); }
    bool killed() const { return m_killed; }
    // Since the click on the export; -1 before it.
    qint64 sinceClick() const { return m_clicked.isValid() ? m_clicked.elapsed() : -1; }
    bool dialogShown() const { return m_out.contains("step done: see:Save the Export"); }
    // The export is being written (its folder is there) or has been.
    bool writing() const {
        return !QDir(m_temporary)
                    .entryList({QStringLiteral("shelvara-export-*")}, QDir::AllEntries)
                    .isEmpty();
    }
    // What is in the temporary folder.
    QStringList leftInTemporary() const {
        return QDir(m_temporary)
            .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    }
    bool asked() const { return m_askedFor; }
    qint64 took() const { return m_took; }

    // Asks the program to end, as the way does.
    void ask() {
        m_askedFor = true;
        if (m_way.step) {
            QFile(m_cue).open(QIODevice::WriteOnly);
            return;
        }
        m_asked.start();
        m_askedAt = m_since.elapsed();
        ::kill(pid_t(m_process.processId()), SIGTERM);
    }
    // The request came once the export was being written, or later.
    // From the click to the export's writing, as this run went; -1 before it is seen.
    qint64 writingSinceClick() const { return m_writingSinceClick; }
    bool askedAfterWriting() const { return m_writingAt >= 0 && m_askedAt >= 0 && m_writingAt <= m_askedAt; }
    // Notes when the export's writing is first seen; a logout's kill, once it is due.
    void keepUp() {
        if (m_writingAt < 0 && writing()) {
            m_writingAt = m_since.elapsed();
            m_writingSinceClick = sinceClick();
        }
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
    QProcess m_process;
    QByteArray m_out;
    QByteArray m_err;
    QElapsedTimer m_clicked;
    QElapsedTimer m_asked;
    bool m_askedFor = false;
    // Since the start: when the export's writing was first seen, and when the request came.
    QElapsedTimer m_since;
    qint64 m_writingAt = -1;
    qint64 m_writingSinceClick = -1;
    qint64 m_askedAt = -1;
    bool m_killed = false;
    qint64 m_took = -1;
};

// How long an export takes from the click to its writing and to its save dialog, in a run left to finish.
struct Duration {
    qint64 toWriting = -1;
    qint64 toDialog = -1;
};

Duration measure(const ExportKind& kind) {
    ExportRun run(kind, signalWay);
    Duration duration;
    testsupport::waitUntil(
        [&] {
            if (duration.toWriting < 0 && run.sinceClick() >= 0 && run.writing())
                duration.toWriting = run.sinceClick();
            return run.dialogShown() || run.failed();
        },
        stateBound);
    duration.toDialog = run.sinceClick();
    EXPECT_TRUE(run.dialogShown()) << run.describe().toStdString();
    run.ask();
    EXPECT_TRUE(testsupport::waitUntil([&] { return run.ended(); }, 3 * logoutKill));
    return duration;
}

} // namespace

// A PDF export and a CSV export of the library, each asked to end by a signal, by File > Quit and by a logout
// at moments spread from the click to the save dialog: just after the click (the books being fetched), at a
// third and two thirds of the export's own duration, measured beforehand (the books made, the text or the
// listing made), just before its writing, and (a signal) as its writing begins. Each program ends by itself
// within two seconds of the request, with status 0, its writer's mark let go, no file or folder left in its
// temporary folder, and the export's stop said once.
TEST(ExportEnd, AnEndAtAnyMomentOfAnExportIsQuickAndLeavesNothing) {
    // The figures show as they come, in a log too.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QElapsedTimer whole;
    whole.start();
    ASSERT_TRUE(QFileInfo::exists(storeOf(exportLibrary())));
    std::printf("[ measured ] the library of %d books made in %lld ms\n", libraryBooks,
                static_cast<long long>(whole.elapsed()));
    for (const ExportKind& kind : exportKinds) {
        SCOPED_TRACE(kind.label);
        const Duration duration = measure(kind);
        ASSERT_GT(duration.toWriting, 0);
        std::printf("[ measured ] %s: written %lld ms and its dialog shown %lld ms after the click\n",
                    kind.label, static_cast<long long>(duration.toWriting),
                    static_cast<long long>(duration.toDialog));
        struct Row {
            const Way* way;
            const char* moment;
            // From the click; none: as the writing begins.
            std::optional<qint64> at;
        };
        std::vector<Row> rows;
        const std::pair<const char*, std::optional<qint64>> moments[] = {
            {"just after the click", 0},
            {"at a third", duration.toWriting / 3},
            {"at two thirds", duration.toWriting * 2 / 3},
            {"just before the writing", duration.toWriting * 19 / 20},
        };
        for (const Way* way : {&signalWay, &quitWay, &logoutWay})
            for (const auto& [moment, at] : moments)
                if (everyMoment || at == moments[2].second)
                    rows.push_back({way, moment, at});
        rows.push_back({&signalWay, "as the writing begins", std::nullopt});
        rows.push_back({&logoutWay, "as the writing begins", std::nullopt});

        for (Row row : rows) {
            SCOPED_TRACE(std::string(row.way->label) + ", " + row.moment);
            std::unique_ptr<ExportRun> started;
            const std::optional<qint64> planned = row.at;
            // A moment of the export's measured duration that this run reached only once the export was
            // being written (it went faster) is taken again, earlier.
            for (int attempt = 0; attempt < 4; ++attempt) {
                started = std::make_unique<ExportRun>(kind, *row.way);
                ExportRun& run = *started;
                testsupport::waitUntil(
                    [&] {
                        run.keepUp();
                        if (!run.asked() && run.sinceClick() >= 0 &&
                            (row.at ? run.sinceClick() >= *row.at : run.writing()))
                            run.ask();
                        return run.ended() || (!run.asked() && run.failed());
                    },
                    stateBound + 3 * logoutKill);
                if (!row.at || !run.askedAfterWriting() || *row.at == 0)
                    break;
                std::printf(
                    "[ measured ] %s, %s, %s: asked %lld ms after the click, once the export was being "
                    "written; again earlier\n",
                    kind.label, row.way->label, row.moment, static_cast<long long>(*row.at));
                // The machine's load changed the export's pace: the moment is taken at the same share of
                // this run's way to the writing, a little earlier each time.
                const qint64 reached = run.writingSinceClick();
                row.at = std::max<qint64>(
                    1, std::min(*row.at - duration.toWriting / 10,
                                reached * *planned / std::max<qint64>(duration.toWriting, 1) * (9 - attempt) /
                                    10));
            }
            ExportRun& run = *started;
            ASSERT_TRUE(run.asked()) << "never got there\n" << run.describe().toStdString();
            EXPECT_FALSE(row.at && *row.at > 0 && run.askedAfterWriting()) << "asked too late";
            std::printf("[ measured ] %s, %s, %s: asked %s, ended %lld ms after the request\n", kind.label,
                        row.way->label, row.moment,
                        row.at ? QByteArray::number(*row.at).append(" ms after the click").constData()
                               : "as the writing began",
                        static_cast<long long>(run.took()));
            EXPECT_FALSE(run.killed()) << run.describe().toStdString();
            ASSERT_TRUE(run.ended()) << run.describe().toStdString();
            EXPECT_GE(run.took(), 0) << run.describe().toStdString();
            EXPECT_LE(run.took(), endBound.count()) << run.describe().toStdString();
            EXPECT_EQ(run.process().exitStatus(), QProcess::NormalExit) << run.describe().toStdString();
            EXPECT_EQ(run.process().exitCode(), 0) << run.describe().toStdString();
            EXPECT_EQ(writerMarks(run.library()), QStringList());
            EXPECT_TRUE(run.leftInTemporary().isEmpty()) << run.leftInTemporary().join(u' ').toStdString();
            EXPECT_EQ(run.err().count(kind.stoppedLine), 1) << run.describe().toStdString();
            EXPECT_FALSE(run.err().contains("did not end in time")) << run.describe().toStdString();
        }
    }
    std::printf("[ measured ] the whole table took %lld ms\n", static_cast<long long>(whole.elapsed()));
}
