// The whole program on a library of 100,000 books: from starting the real `shelvara` (offscreen) to its
// first page of books painted, and the program's resident memory then and a second later. The program
// marks the painted page on standard error when SHELVARA_STARTUP_TRACE is set.
//
// Run: build/bench/AppStartBench  (the library is made once under $TMPDIR/shelvara-app-bench and reused;
// SHELVARA_PROGRAM names another build of the program to start).

#include "bench/BenchLibrary.h"
#include "platform/core/UserDefaults.h"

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

constexpr int librarySize = 100000;

QString benchFolder() {
    return QDir::tempPath() + u"/shelvara-app-bench"_qs;
}

// The library, with authors, categories, tags, series and reading records, written once through a
// context and kept, its write-ahead log carried into the file.
QString libraryFolder() {
    return BenchLibrary(u"shelvara-app-bench"_qs, librarySize)
        .make(
            [](BenchLibrary& library) {
                std::mt19937 random(library.size());
                const auto writers = library.addWriters(librarySize / 5, &random);
                const auto categories = library.addCategories(random);
                const auto tags = library.addTags();
                // Numbered: the app merges series of one name.
                const auto series = library.addSeries(librarySize / 20, random, true);
                library.save();
                library.addRandomBooks(random, writers, categories, tags, series, false);
            },
            true);
}

// The program's settings: not a first start.
QString configFolder() {
    const QString folder = benchFolder() + u"/config"_qs;
    QDir().mkpath(folder);
    platform::UserDefaults(folder + u"/shelvara.json"_qs).set(u"com.quandrel.shelvara.firstlaunchkey"_qs, false);
    return folder;
}

// The resident memory of a process in MiB, 0 when it cannot be read.
double residentMiB(qint64 pid) {
    QFile status(u"/proc/%1/status"_qs.arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

// From starting the program to its first painted page of books.
void BM_StartToFirstPaintedPage(benchmark::State& state) {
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
        program.start(qEnvironmentVariable("SHELVARA_PROGRAM", QStringLiteral(SHELVARA_PROGRAM)), {});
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
        atPage = residentMiB(program.processId());
        QThread::msleep(1000);
        settled = residentMiB(program.processId());
        program.kill();
        program.waitForFinished(10000);
    }
    state.counters["rss_page_MiB"] = atPage;
    state.counters["rss_1s_MiB"] = settled;
}
BENCHMARK(BM_StartToFirstPaintedPage)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
