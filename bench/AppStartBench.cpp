// The whole program on a library of 100,000 books: from starting the real `shelvara` (offscreen) to its
// first page of books painted, and the program's resident memory then and a second later. The program
// marks the painted page on standard error when SHELVARA_STARTUP_TRACE is set.
//
// Run: build/bench/AppStartBench  (the library is made once under $TMPDIR/shelvara-app-bench and reused;
// SHELVARA_PROGRAM names another build of the program to start).

#include "kit/persistence/CDBook.h"
#include "kit/persistence/CDCategory.h"
#include "kit/persistence/CDProgress.h"
#include "kit/persistence/CDSeries.h"
#include "kit/persistence/CDTag.h"
#include "kit/persistence/CDWriter.h"
#include "kit/persistence/DataPersistorService.h"
#include "platform/core/Clock.h"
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
#include <random>

using namespace shelvara;

namespace {

constexpr int librarySize = 100000;

const QStringList words = {u"river"_qs,    u"silent"_qs, u"garden"_qs,  u"night"_qs,   u"empire"_qs,
                           u"glass"_qs,    u"winter"_qs, u"stone"_qs,   u"letters"_qs, u"ocean"_qs,
                           u"shadow"_qs,   u"city"_qs,   u"orchard"_qs, u"crown"_qs,   u"paper"_qs,
                           u"mountain"_qs, u"Città"_qs,  u"Über"_qs};

QString phrase(std::mt19937& random, int count) {
    QStringList parts;
    for (int i = 0; i < count; ++i)
        parts << words[int(random() % words.size())];
    return parts.join(QLatin1Char(' '));
}

QString benchFolder() {
    return QDir::tempPath() + u"/shelvara-app-bench"_qs;
}

// The library, with authors, categories, tags, series and reading records, written once through a
// context and kept.
QString libraryFolder() {
    const QString folder = benchFolder() + u"/library-%1"_qs.arg(librarySize);
    if (QFile::exists(folder + u"/ready"_qs))
        return folder;
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    qputenv("SHELVARA_GROUP_CONTAINER", folder.toUtf8());
    {
        auto service = std::make_shared<DataPersistorService>();
        auto context = service->privateManagedObjectContext();
        context->performAndWait([&] {
            std::mt19937 random(librarySize);
            auto make = [&](const QString& entity) {
                return context->insertNewObject(*context->entityDescription(entity));
            };
            std::vector<CDWriterPtr> writers;
            for (int i = 0; i < librarySize / 5; ++i) {
                auto writer = std::static_pointer_cast<CDWriter>(make(CDWriter::entityName));
                writer->setId(u"W%1"_qs.arg(i));
                writer->setName(phrase(random, 1));
                writer->setSurname(phrase(random, 1) + QString::number(i));
                writers.push_back(writer);
            }
            std::vector<CDCategoryPtr> categories;
            for (int i = 0; i < 50; ++i) {
                auto category = std::static_pointer_cast<CDCategory>(make(CDCategory::entityName));
                category->setId(u"C%1"_qs.arg(i));
                category->setName(phrase(random, 2) + QString::number(i));
                categories.push_back(category);
            }
            std::vector<CDTagPtr> tags;
            for (int i = 0; i < 30; ++i) {
                auto tag = std::static_pointer_cast<CDTag>(make(CDTag::entityName));
                tag->setId(u"T%1"_qs.arg(i));
                tag->setName(u"tag %1"_qs.arg(i));
                tag->setColor(QColor::fromHsv(i * 12, 200, 200));
                tags.push_back(tag);
            }
            std::vector<CDSeriesPtr> series;
            for (int i = 0; i < librarySize / 20; ++i) {
                auto one = std::static_pointer_cast<CDSeries>(make(CDSeries::entityName));
                one->setId(u"S%1"_qs.arg(i));
                one->setName(phrase(random, 2) + QString::number(i)); // the app merges series of one name
                series.push_back(one);
            }
            if (!context->save())
                qFatal("cannot write the bench library");
            const QDateTime now = platform::Clock::now();
            for (int i = 0; i < librarySize; ++i) {
                auto book = std::static_pointer_cast<CDBook>(make(CDBook::entityName));
                const QString id = u"B%1"_qs.arg(i, 7, 10, QLatin1Char('0'));
                book->setId(id);
                book->setCreatedAt(now.addSecs(-i));
                book->setUpdatedAt(now.addSecs(-i));
                book->setBookState(random() % 5 == 0 ? BookState::wishlist : BookState::library);
                book->setTitle(phrase(random, 3));
                book->setIsbn13(u"978%1"_qs.arg(i, 10, 10, QLatin1Char('0')));
                book->setPublisher(phrase(random, 1));
                book->setBookDescription(phrase(random, 40));
                book->setAverageRating(double(random() % 50) / 10);
                book->setPageCount(100 + qint64(random() % 500));
                book->setBookReadStatus(ReadStatus(random() % 3));
                book->setLanguage(u"en"_qs);
                book->addAuthorsObject(writers[random() % writers.size()]);
                if (random() % 4 == 0)
                    book->addAuthorsObject(writers[random() % writers.size()]);
                book->addCategoryListObject(categories[random() % categories.size()]);
                for (unsigned t = 0; t < random() % 3; ++t)
                    book->addTagListObject(tags[random() % tags.size()]);
                if (random() % 2 == 0)
                    book->setSeries(series[random() % series.size()]);
                if (random() % 3 == 0) {
                    auto progress = std::static_pointer_cast<CDProgress>(make(CDProgress::entityName));
                    progress->setId(id + u"-p"_qs);
                    progress->setBookId(id);
                    progress->setDate(now.addDays(-(i % 300)));
                    progress->setStartReadPages(0);
                    progress->setEndReadPages(50);
                }
                if ((i + 1) % 5000 == 0 && !context->save())
                    qFatal("cannot write the bench library");
            }
            if (!context->save())
                qFatal("cannot write the bench library");
        });
    } // the store's connections are closed
    // As a library a program has closed: its write-ahead log carried into the file (left there, the first
    // write of every started program would carry tens of megabytes over).
    auto connection = platform::SqliteConnection::open(folder + u"/library.sqlite"_qs);
    if (!connection)
        qFatal("cannot close the bench library");
    auto checkpoint = (*connection)->prepare("PRAGMA wal_checkpoint(TRUNCATE)");
    if (!checkpoint || !checkpoint->step().value_or(false) || checkpoint->int64(0) != 0)
        qFatal("cannot carry the bench library's log over");
    QFile ready(folder + u"/ready"_qs);
    ready.open(QIODevice::WriteOnly);
    return folder;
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
