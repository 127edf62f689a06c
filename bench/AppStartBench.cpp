// The whole program on a library of 100,000 books: from starting the real `shelvara` (offscreen) to its
// first page of books painted, and the program's resident memory then and a second later; also with a
// link to a book, whose details are open by then. The program marks the painted page on standard error
// when SHELVARA_STARTUP_TRACE is set.
//
// Run: build/bench/AppStartBench  (the library is made once under $TMPDIR/shelvara-app-bench and reused;
// SHELVARA_PROGRAM names another build of the program to start).

#include "bench/BenchLibrary.h"
#include "platform/core/UserDefaults.h"
#include "platform/store/SqliteConnection.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <benchmark/benchmark.h>

using namespace shelvara;

namespace {

QString benchFolder() {
    return QDir::tempPath() + u"/shelvara-app-bench"_qs;
}

// The library, shared with the details benchmark.
QString libraryFolder() {
    return BenchLibrary::wholeLibrary();
}

// The program's settings: not a first start.
QString configFolder() {
    const QString folder = benchFolder() + u"/config"_qs;
    QDir().mkpath(folder);
    platform::UserDefaults(folder + u"/shelvara.json"_qs).set(u"com.quandrel.shelvara.firstlaunchkey"_qs, false);
    return folder;
}

// A book of the library that belongs to a series (its details show the series strip).
QString bookInSeries(const QString& library) {
    auto connection = platform::SqliteConnection::openReadOnly(library + u"/library.sqlite"_qs);
    if (!connection)
        return {};
    auto found = (*connection)->prepare("SELECT id FROM CDBook WHERE series IS NOT NULL ORDER BY Z_PK "
                                        "LIMIT 1 OFFSET 5000");
    if (!found || !found->step().value_or(false))
        return {};
    return found->text(0);
}

// From starting the program with the arguments to its first painted page of books; the resident memory
// then and a second later.
void startProgram(benchmark::State& state, const QStringList& arguments) {
    const QString library = libraryFolder();
    const QString config = configFolder();
    double atPage = 0;
    double settled = 0;
    for (auto _ : state) {
        QTemporaryDir runtime;
        QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"QT_QPA_PLATFORM"_qs, u"offscreen"_qs);
        environment.insert(u"SHELVARA_GROUP_CONTAINER"_qs, library);
        environment.insert(u"SHELVARA_CONFIG_DIR"_qs, config);
        environment.insert(u"SHELVARA_STARTUP_TRACE"_qs, u"1"_qs);
        environment.insert(u"XDG_RUNTIME_DIR"_qs, runtime.path());
        program.setProcessEnvironment(environment);
        program.setProcessChannelMode(QProcess::SeparateChannels);
        program.setReadChannel(QProcess::StandardError);
        QElapsedTimer clock;
        clock.start();
        program.start(qEnvironmentVariable("SHELVARA_PROGRAM", QStringLiteral(SHELVARA_PROGRAM)), arguments);
        QByteArray errors;
        bool painted = false;
        while (!painted && clock.elapsed() < 60000 && program.state() != QProcess::NotRunning) {
            program.waitForReadyRead(50);
            errors += program.readAllStandardError();
            painted = errors.contains("shelvara-startup: first-page-painted");
        }
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        if (!painted) {
            state.SkipWithError(QByteArray("no painted page: " + errors.right(400)).constData());
            break;
        }
        atPage = BenchLibrary::residentMiB(program.processId());
        QThread::msleep(1000);
        settled = BenchLibrary::residentMiB(program.processId());
        program.kill();
        program.waitForFinished(10000);
    }
    state.counters["rss_page_MiB"] = atPage;
    state.counters["rss_1s_MiB"] = settled;
}

void BM_StartToFirstPaintedPage(benchmark::State& state) {
    startProgram(state, {});
}
BENCHMARK(BM_StartToFirstPaintedPage)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// The same with a link to a book of a series, whose details (with the series strip) open over the list:
// the resident memory a second after the first page, beside that of the plain start, is what the open
// details cost.
void BM_StartWithBookDetails(benchmark::State& state) {
    const QString book = bookInSeries(libraryFolder());
    if (book.isEmpty()) {
        state.SkipWithError("no book of a series");
        return;
    }
    startProgram(state, {u"shelvara://book?id="_qs + book});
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
