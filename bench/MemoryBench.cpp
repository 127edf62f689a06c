// The memory that whole-library work leaves behind, in the application's own setting: the repositories and
// services as AppRepositoryFactory makes them (the program's store service and its context on its queue,
// completions on the main queue of a running Qt event loop), over libraries of 10,000 and 100,000 books.
// Each case runs in a process of its own, as the program would: it opens a fresh copy of the library, reads
// the list's first page as the program does once started, and runs the work twice: the PDF and CSV exports,
// the import into an empty library of as many rows made from a real Goodreads export (the second import finds
// every book stored and writes it again; an import ends with its cover pass, which finds the catalogue out of
// reach), Delete All (the library imports as many books again in between) and the statistics. Its counters,
// in MiB of the process's resident memory: before each run (before_MiB, before2_MiB), the peak of each run
// (peak_MiB, peak2_MiB) and five seconds after each run ended, the event loop running meanwhile (after_MiB,
// after2_MiB); the time is the first run's.
//
// Run: build/bench/MemoryBench  (the libraries and the import files are written once, by a process of their
// own, under $TMPDIR/shelvara-memory-bench, and reused; the copies the cases change live in a temporary
// folder removed at the end). One case alone: build/bench/MemoryBench --case PdfExport 100000 (PdfExport,
// CsvExport, Import, DeleteAll or Statistics); with SHELVARA_MEMORY_DETAIL set it tells on standard error,
// after each run, the memory of files mapped apart from the rest, the objects the store's context holds, and
// what stays once the free pages of the heaps are returned (what is still in use).

#include "app/shell/startup/AppRepositoryFactory.h"
#include "bench/BenchAwait.h"
#include "bench/BenchLibrary.h"
#include "bench/GoodreadsSample.h"
#include "kit/persistence/DataPersistorService.h"
#include "kit/persistence/LocalBookRepository.h"
#include "kit/remote/RemoteSettings.h"
#include "kit/transfer/CoverLookupSettings.h"
#include "kit/transfer/ExportService.h"
#include "kit/transfer/ImportService.h"
#include "kit/transfer/LocalImportService.h"
#include "platform/core/Clock.h"
#include "platform/core/FreedMemory.h"
#include "platform/core/UserDefaults.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <future>
#include <thread>

using namespace shelvara;

namespace {

const QString benchFolder = u"shelvara-memory-bench"_qs;
constexpr int sizes[] = {10000, 100000};

QString importFile(int rows) {
    return QDir::tempPath() + u'/' + benchFolder + u"/goodreads-export-%1.csv"_qs.arg(rows);
}

// Writes what the cases read, unless it is there: run in a process of its own, so that writing a library
// leaves nothing in the measured one.
int makeLibraries() {
    for (int size : sizes) {
        BenchLibrary(benchFolder, size).make(&BenchLibrary::fillWithRandomBooks, true);
        if (!QFile::exists(importFile(size))) {
            QFile file(importFile(size) + u".part"_qs);
            if (!file.open(QIODevice::WriteOnly) || file.write(GoodreadsSample::repeated(size)) < 0 ||
                !file.flush())
                qFatal("cannot write the import file");
            file.close();
            QFile::rename(file.fileName(), importFile(size));
        }
    }
    return 0;
}

QString workFolder;

// The program's event loop, idle for that long.
void idle(std::chrono::milliseconds span) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < span.count()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

void resetPeak() {
    QFile peak(u"/proc/self/clear_refs"_qs);
    if (peak.open(QIODevice::WriteOnly))
        peak.write("5");
}

// The program of a case: a copy of the library of `books` books (an empty one for none) opened by a
// repository factory as the program makes it, its list's first page read.
struct Program {
    std::unique_ptr<AppRepositoryFactory> factory;

    explicit Program(int books) {
        const QString folder = workFolder + u"/library"_qs;
        QDir().mkpath(folder);
        if (books > 0) {
            const QString pristine = BenchLibrary(benchFolder, books).folder();
            for (const QString& name : QDir(pristine).entryList({u"library.sqlite*"_qs}, QDir::Files))
                if (!QFile::copy(pristine + u'/' + name, folder + u'/' + name))
                    qFatal("cannot copy the bench library");
        }
        qputenv("SHELVARA_GROUP_CONTAINER", folder.toUtf8());
        qputenv("SHELVARA_CONFIG_DIR", (workFolder + u"/config"_qs).toUtf8());
        // Nothing leaves the machine: every catalogue and cover address is a port nothing listens on.
        platform::UserDefaults& defaults = platform::UserDefaults::standard();
        for (const QLatin1String key :
             {RemoteSettings::googleBooksAddressKey, RemoteSettings::googleBooksCoverAddressKey,
              RemoteSettings::goodreadsAddressKey, RemoteSettings::goodreadsWebAddressKey,
              RemoteSettings::amazonLinkServiceAddressKey, CoverLookupSettings::webAddressKey,
              CoverLookupSettings::contentAddressKey})
            defaults.set(QString(key), u"http://127.0.0.1:1"_qs);
        factory = std::make_unique<AppRepositoryFactory>();
        if (const auto imports = std::dynamic_pointer_cast<LocalImportService>(factory->importService()))
            imports->coverPass()->setFinished(
                [ended = passesEnded](ImportCoverPass::Summary) { ended->fetch_add(1); });
        BenchAwait::result<QList<Book>>([&](auto done) {
            factory->localBookRepository()->fetch(
                BookListRequest(BookListRequest::Books::inStates({BookState::library}))
                    .ordered(BookListRequest::Order::titleIgnoringCase)
                    .page(100),
                done);
        });
        idle(std::chrono::seconds(1));
    }
    ~Program() { factory->shutDown(); }

    // The cover passes that have ended (each import's pass ends after the import's completion).
    std::shared_ptr<std::atomic<int>> passesEnded = std::make_shared<std::atomic<int>>(0);

    void import(int rows) {
        QFile file(importFile(rows));
        if (!file.open(QIODevice::ReadOnly))
            qFatal("cannot read the import file");
        QByteArray contents = file.readAll();
        auto service = factory->importService();
        const int passesBefore = passesEnded->load();
        const auto headers = service->csvHeaders(contents);
        if (!headers)
            qFatal("the import file has no headers");
        const ImportResponse response = BenchAwait::result<ImportResponse>(
            [&](auto done) { service->csvImport(contents, service->fillImportHeaders(*headers), done); });
        if (response.success != rows)
            qFatal("%lld of %d rows were imported", static_cast<long long>(response.success), rows);
        // The import ends with its cover pass.
        QElapsedTimer waited;
        waited.start();
        while (passesEnded->load() == passesBefore) {
            if (waited.elapsed() > 300000)
                qFatal("the import's cover pass did not end");
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
};

// A case in the process of its own: runs the work twice, and prints the first run's seconds, then before,
// peak and after of each run, on one line.
int runCase(const QString& name, int size) {
    Program program(name == u"Import"_qs ? 0 : size);
    std::function<void()> work;
    std::function<void()> between;
    if (name == u"PdfExport"_qs) {
        work = [service = program.factory->exportService()] {
            BenchAwait::result<QUrl>([&](auto done) { service->pdfExport(done); });
        };
    } else if (name == u"CsvExport"_qs) {
        work = [service = program.factory->exportService()] {
            BenchAwait::result<QUrl>([&](auto done) { service->csvExport(done); });
        };
    } else if (name == u"Import"_qs) {
        work = [&program, size] { program.import(size); };
    } else if (name == u"DeleteAll"_qs) {
        work = [books = program.factory->localBookRepository()] {
            BenchAwait::result<bool>([&](auto done) { books->removeAll(done); });
        };
        between = [&program, size] { program.import(size); };
    } else if (name == u"Statistics"_qs) {
        work = [books = program.factory->localBookRepository()] {
            BenchAwait::result<StatisticsTally>(
                [&](auto done) { books->statistics(platform::Clock::timeZone(), done); });
        };
    } else {
        qFatal("no case %s", qPrintable(name));
    }
    QString figures;
    for (int run = 1; run <= 2; ++run) {
        if (run == 2 && between) {
            between();
            idle(std::chrono::seconds(5));
        }
        const double before = BenchLibrary::residentMiB();
        resetPeak();
        QElapsedTimer timer;
        timer.start();
        work();
        if (run == 1)
            figures = QString::number(double(timer.nsecsElapsed()) / 1e9);
        const double peak = BenchLibrary::residentMiB(0, "VmHWM:");
        idle(std::chrono::seconds(5));
        const double after = BenchLibrary::residentMiB();
        figures += u" %1 %2 %3"_qs.arg(before).arg(peak).arg(after);
        if (qEnvironmentVariableIsSet("SHELVARA_MEMORY_DETAIL")) {
            const auto context = program.factory->dataPersistorService()->privateManagedObjectContext();
            size_t registered = 0;
            context->performAndWait([&] { registered = context->registeredObjectCount(); });
            QTextStream(stderr) << name << " run " << run << ": anonymous "
                                << BenchLibrary::residentMiB(0, "RssAnon:") << " MiB, of files "
                                << BenchLibrary::residentMiB(0, "RssFile:") << " MiB, objects registered "
                                << registered;
            platform::FreedMemory::returnNow();
            QTextStream(stderr) << "; anonymous once the free pages are returned "
                                << BenchLibrary::residentMiB(0, "RssAnon:") << " MiB" << Qt::endl;
        }
    }
    QTextStream(stdout) << "figures " << figures << Qt::endl;
    return 0;
}

// Runs the case named after the benchmark in a process of its own and takes its figures in.
void measure(benchmark::State& state, const QString& name) {
    for (auto _ : state) {
        QProcess process;
        process.setProcessChannelMode(QProcess::SeparateChannels);
        process.setReadChannel(QProcess::StandardOutput);
        process.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
        process.start(QCoreApplication::applicationFilePath(),
                      {u"--case"_qs, name, QString::number(state.range(0))});
        if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit ||
            process.exitCode() != 0) {
            const std::string failure = QString::fromLocal8Bit(process.readAllStandardError()).toStdString();
            state.SkipWithError(failure.c_str());
            return;
        }
        QStringList figures;
        for (const QString& line : QString::fromLocal8Bit(process.readAllStandardOutput()).split(u'\n'))
            if (line.startsWith(u"figures "_qs))
                figures = line.mid(8).split(u' ');
        if (figures.size() != 7) {
            state.SkipWithError("the case printed no figures");
            return;
        }
        state.SetIterationTime(figures[0].toDouble());
        const char* names[] = {"before_MiB",  "peak_MiB",  "after_MiB",
                               "before2_MiB", "peak2_MiB", "after2_MiB"};
        for (int i = 0; i < 6; ++i)
            state.counters[names[i]] = figures[i + 1].toDouble();
    }
}

void BM_PdfExport(benchmark::State& state) {
    measure(state, u"PdfExport"_qs);
}

void BM_CsvExport(benchmark::State& state) {
    measure(state, u"CsvExport"_qs);
}

// Into an empty library: the first run stores every row, the second finds each book and writes it again.
void BM_Import(benchmark::State& state) {
    measure(state, u"Import"_qs);
}

// The library's books deleted; before the second run the library imports as many books.
void BM_DeleteAll(benchmark::State& state) {
    measure(state, u"DeleteAll"_qs);
}

void BM_Statistics(benchmark::State& state) {
    measure(state, u"Statistics"_qs);
}

} // namespace

BENCHMARK(BM_PdfExport)
    ->ArgName("books")
    ->Arg(10000)
    ->Arg(100000)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CsvExport)
    ->ArgName("books")
    ->Arg(10000)
    ->Arg(100000)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Import)->ArgName("rows")->Arg(10000)->Arg(100000)->UseManualTime()->Iterations(1)->Unit(
    benchmark::kMillisecond);
BENCHMARK(BM_DeleteAll)
    ->ArgName("books")
    ->Arg(10000)
    ->Arg(100000)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Statistics)
    ->ArgName("books")
    ->Arg(10000)
    ->Arg(100000)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    if (argc > 1 && QByteArray(argv[1]) == "--make-libraries") {
        QCoreApplication app(argc, argv);
        return makeLibraries();
    }
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    if (argc == 4 && QByteArray(argv[1]) == "--case") {
        QApplication app(argc, argv);
        QTemporaryDir folder(QDir::tempPath() + u"/shelvara-memory-case-XXXXXX"_qs);
        workFolder = folder.path();
        return runCase(QString::fromLocal8Bit(argv[2]), QByteArray(argv[3]).toInt());
    }
    QApplication app(argc, argv);
    QProcess maker;
    maker.setProcessChannelMode(QProcess::ForwardedChannels);
    maker.start(QCoreApplication::applicationFilePath(), {u"--make-libraries"_qs});
    if (!maker.waitForFinished(-1) || maker.exitStatus() != QProcess::NormalExit || maker.exitCode() != 0)
        qFatal("cannot write the bench libraries");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
