// The whole program, from starting the real `shelvara` (offscreen) to its first page of books painted, on an
// empty library and on one of 100,000 books: the time to the painted page, the processor time the program
// spent (user and system, all its threads) until 2 s after it, and its peak resident memory by then. Two
// builds can be measured side by side: their starts alternate in the same minutes (in turns, which one goes
// first changing each round), each on a copy of the library of its own, so that neither opens a file the
// other just changed. The program marks the painted page on standard error when SHELVARA_STARTUP_TRACE is
// set. The same starts on 100,000 books with the whole-file check run at each start show what the check
// costs the start.
//
// Run: build/bench/AppStartBench  (the library is made once under $TMPDIR/shelvara-app-bench and reused;
// SHELVARA_PROGRAM names another build of the program to measure, SHELVARA_COMPARE_PROGRAM a second one to
// alternate with it: its figures are the counters named "cmp_", and "ratio_" is this one's over it, of the
// medians; SHELVARA_START_ROUNDS sets the rounds, 5 by default). bench/compare.sh runs it on two builds.

#include "bench/BenchLibrary.h"
#include "platform/core/UserDefaults.h"
#include "platform/store/SqliteConnection.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <unistd.h>

using namespace shelvara;

namespace {

QString benchFolder() {
    return QDir::tempPath() + u"/shelvara-app-bench"_qs;
}

// The library, shared with the details benchmark.
QString libraryFolder() {
    return BenchLibrary::wholeLibrary();
}

QString programPath() {
    return qEnvironmentVariable("SHELVARA_PROGRAM", QStringLiteral(SHELVARA_PROGRAM));
}

// A folder of its own for each program and library: a copy of the library (none for the empty one, which
// the program makes at its first start) and the program's settings, which say it is not a first start.
// With `checkAtStart` a plain file stands where the library's writers' marks go: the program can keep no
// mark, takes every end for an unclean one, and checks the whole file at each start.
struct Setup {
    QString program;
    QString library;
    QString config;
};

Setup setUp(const QString& program, int books, bool checkAtStart = false) {
    const QString name = QString::fromLatin1(
        QCryptographicHash::hash(QFileInfo(program).absoluteFilePath().toUtf8(), QCryptographicHash::Sha1)
            .toHex()
            .left(10));
    const QString folder = benchFolder() + u"/runs/%1-%2"_qs.arg(name).arg(books);
    QDir(folder).removeRecursively();
    Setup setup{program, folder + u"/library"_qs, folder + u"/config"_qs};
    QDir().mkpath(setup.library);
    QDir().mkpath(setup.config);
    platform::UserDefaults(setup.config + u"/shelvara.json"_qs)
        .set(u"com.quandrel.shelvara.firstlaunchkey"_qs, false);
    if (books > 0 &&
        !QFile::copy(libraryFolder() + u"/library.sqlite"_qs, setup.library + u"/library.sqlite"_qs))
        qFatal("cannot copy the bench library");
    if (checkAtStart) {
        QFile marks(setup.library + u"/library.sqlite-writers"_qs);
        if (!marks.open(QIODevice::WriteOnly))
            qFatal("cannot stand a file where the marks go");
    }
    return setup;
}

// A book of the library that belongs to a series (its details show the series strip).
QString bookInSeries(const QString& library) {
    auto connection = platform::SqliteConnection::openReadOnly(library + u"/library.sqlite"_qs);
    if (!connection)
        return {};
    auto found = (*connection)
                     ->prepare("SELECT id FROM CDBook WHERE series IS NOT NULL ORDER BY Z_PK "
                               "LIMIT 1 OFFSET 5000");
    if (!found || !found->step().value_or(false))
        return {};
    return found->text(0);
}

// The processor time of a running process (user and system, all its threads) in milliseconds.
double processorMs(qint64 pid) {
    QFile stat(u"/proc/%1/stat"_qs.arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray line = stat.readAll();
    // After the command's name, in parentheses: utime and stime are the 12th and 13th fields.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return 0;
    return (fields[11].toDouble() + fields[12].toDouble()) * 1000.0 / double(::sysconf(_SC_CLK_TCK));
}

struct Start {
    double paintMs = 0;
    double processorMs = 0;
    double peakMiB = 0;
    double pageMiB = 0;    // resident at the painted page
    double settledMiB = 0; // resident at the end
    QString failure;
};

// One start of the program to its first painted page, measured until `after` ms later; then it is asked to
// end, as a session that logs out asks it.
Start startOnce(const Setup& setup, const QStringList& arguments, int after) {
    Start start;
    QTemporaryDir runtime;
    QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"QT_QPA_PLATFORM"_qs, u"offscreen"_qs);
    environment.insert(u"SHELVARA_GROUP_CONTAINER"_qs, setup.library);
    environment.insert(u"SHELVARA_CONFIG_DIR"_qs, setup.config);
    environment.insert(u"SHELVARA_STARTUP_TRACE"_qs, u"1"_qs);
    environment.insert(u"XDG_RUNTIME_DIR"_qs, runtime.path());
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::SeparateChannels);
    program.setReadChannel(QProcess::StandardError);
    QElapsedTimer clock;
    clock.start();
    program.start(setup.program, arguments);
    QByteArray errors;
    bool painted = false;
    while (!painted && clock.elapsed() < 60000 && program.state() != QProcess::NotRunning) {
        program.waitForReadyRead(5);
        errors += program.readAllStandardError();
        painted = errors.contains("shelvara-startup: first-page-painted");
    }
    start.paintMs = double(clock.nsecsElapsed()) / 1e6;
    if (!painted) {
        start.failure = QString::fromUtf8("no painted page: " + errors.right(400));
        program.kill();
        program.waitForFinished(10000);
        return start;
    }
    start.pageMiB = BenchLibrary::residentMiB(program.processId());
    const qint64 until = clock.elapsed() + after;
    while (clock.elapsed() < until && program.state() != QProcess::NotRunning) {
        program.waitForReadyRead(int(std::max<qint64>(1, until - clock.elapsed())));
        program.readAllStandardError();
    }
    start.processorMs = processorMs(program.processId());
    start.peakMiB = BenchLibrary::residentMiB(program.processId(), "VmHWM:");
    start.settledMiB = BenchLibrary::residentMiB(program.processId());
    program.terminate();
    if (!program.waitForFinished(10000)) {
        program.kill();
        program.waitForFinished(10000);
    }
    return start;
}

double minimum(std::vector<double> values) {
    return values.empty() ? 0 : *std::min_element(values.begin(), values.end());
}

double median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

struct Figures {
    std::vector<double> paintMs, processorMs, peakMiB;
    void add(const Start& start) {
        paintMs.push_back(start.paintMs);
        processorMs.push_back(start.processorMs);
        peakMiB.push_back(start.peakMiB);
    }
    void report(benchmark::State& state, const std::string& prefix) const {
        state.counters[prefix + "paint_ms_min"] = minimum(paintMs);
        state.counters[prefix + "paint_ms_med"] = median(paintMs);
        state.counters[prefix + "cpu_ms_min"] = minimum(processorMs);
        state.counters[prefix + "cpu_ms_med"] = median(processorMs);
        state.counters[prefix + "peak_MiB_min"] = minimum(peakMiB);
        state.counters[prefix + "peak_MiB_med"] = median(peakMiB);
    }
};

// Starts of the program (and of the one to compare, alternating) on an empty library (0) or on the library
// of 100,000 books, to 2 s after the first painted page. The time is the program's to its painted page.
void compareStarts(benchmark::State& state, bool checkAtStart) {
    const int books = int(state.range(0));
    const int rounds = qEnvironmentVariableIsSet("SHELVARA_START_ROUNDS")
                           ? std::max(1, qEnvironmentVariableIntValue("SHELVARA_START_ROUNDS"))
                           : 5;
    std::vector<Setup> setups{setUp(programPath(), books, checkAtStart)};
    const QString compared = qEnvironmentVariable("SHELVARA_COMPARE_PROGRAM");
    if (!compared.isEmpty())
        setups.push_back(setUp(compared, books, checkAtStart));
    // A first start of each, not counted: it makes or brings its library up to date and warms the caches.
    for (const Setup& setup : setups)
        if (const Start warm = startOnce(setup, {}, 2000); !warm.failure.isEmpty()) {
            state.SkipWithError(warm.failure.toUtf8().constData());
            return;
        }
    std::vector<Figures> figures(setups.size());
    int round = 0;
    for (auto _ : state) {
        for (int turn = 0; turn < rounds; ++turn, ++round) {
            for (size_t i = 0; i < setups.size(); ++i) {
                const size_t which = round % 2 ? setups.size() - 1 - i : i;
                const Start start = startOnce(setups[which], {}, 2000);
                if (!start.failure.isEmpty()) {
                    state.SkipWithError(start.failure.toUtf8().constData());
                    return;
                }
                figures[which].add(start);
            }
        }
        state.SetIterationTime(median(figures[0].paintMs) / 1000.0);
    }
    figures[0].report(state, "");
    if (setups.size() > 1) {
        figures[1].report(state, "cmp_");
        const auto ratio = [&](const std::vector<double> Figures::*values) {
            const double other = median(figures[1].*values);
            return other > 0 ? median(figures[0].*values) / other : 0;
        };
        state.counters["ratio_paint"] = ratio(&Figures::paintMs);
        state.counters["ratio_cpu"] = ratio(&Figures::processorMs);
        state.counters["ratio_peak"] = ratio(&Figures::peakMiB);
    }
}

void BM_StartToFirstPaintedPage(benchmark::State& state) {
    compareStarts(state, false);
}
BENCHMARK(BM_StartToFirstPaintedPage)
    ->ArgName("books")
    ->Arg(0)
    ->Arg(100000)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// The same starts on 100,000 books when each checks the whole file at once (as after an unclean end), in
// the background: what the check costs the start.
void BM_StartCheckingTheWholeFile(benchmark::State& state) {
    compareStarts(state, true);
}
BENCHMARK(BM_StartCheckingTheWholeFile)
    ->ArgName("books")
    ->Arg(100000)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// With a link to a book of a series, whose details (with the series strip) open over the list: the resident
// memory a second after the first page, beside that of the plain start, is what the open details cost.
void BM_StartWithBookDetails(benchmark::State& state) {
    const Setup setup = setUp(programPath(), 100000);
    const QString book = bookInSeries(setup.library);
    if (book.isEmpty()) {
        state.SkipWithError("no book of a series");
        return;
    }
    const QStringList arguments{u"shelvara://book?id="_qs + book};
    startOnce(setup, arguments, 1000);
    double atPage = 0;
    double settled = 0;
    for (auto _ : state) {
        const Start start = startOnce(setup, arguments, 1000);
        if (!start.failure.isEmpty()) {
            state.SkipWithError(start.failure.toUtf8().constData());
            return;
        }
        state.SetIterationTime(start.paintMs / 1000.0);
        atPage = start.pageMiB;
        settled = start.settledMiB;
    }
    state.counters["rss_page_MiB"] = atPage;
    state.counters["rss_1s_MiB"] = settled;
}
BENCHMARK(BM_StartWithBookDetails)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
