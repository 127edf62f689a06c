// Whole-process time of one shelvara-intents request on a library of 10,000 books: start, open the
// store, answer, and (after a write) the notices to the app and the widgets. Each request is a fresh
// process, as a script or a launcher runs it. The baseline starts the program without a store (--help).
//
// Run: build/bench/IntentsBench  (the library is made once under $TMPDIR/shelvara-intents-bench and
// copied before each run, since some requests write).

#include "bench/BenchStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <benchmark/benchmark.h>
#include <future>

using namespace shelvara;

namespace {

constexpr int librarySize = 10000;
const QString benchRoot = QDir::tempPath() + u"/shelvara-intents-bench"_qs;

// A library of the given size written through the book repository (authors, categories, tags and series
// shared between books), made once and kept.
QString templateLibrary(int size) {
    const QString folder = benchRoot + u"/template-%1"_qs.arg(size);
    if (QFile::exists(folder + u"/ready"_qs))
        return folder;
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    qputenv("SHELVARA_GROUP_CONTAINER", folder.toUtf8());
    {
        BenchStore store;
        QList<Book> list;
        list.reserve(size);
        for (int i = 0; i < size; ++i) {
            Book book(std::optional<QString>(u"B%1"_qs.arg(i, 6, 10, QLatin1Char('0'))), nullptr);
            book.title = u"Volume %1 of the %2 chronicles"_qs.arg(i % 97).arg(i % 13);
            book.isbn13 = u"978%1"_qs.arg(i, 10, 10, QLatin1Char('0'));
            book.state = i % 5 == 0 ? BookState::wishlist : BookState::library;
            book.readStatus = ReadStatus(i % 3);
            book.pageCount = 100 + i % 400;
            book.authorList = {
                Author(u"A%1"_qs.arg(i % 2000), u"Name%1"_qs.arg(i % 2000), u"Surname%1"_qs.arg(i % 2000))};
            book.categoryList = {Category(u"C%1"_qs.arg(i % 50), u"Category %1"_qs.arg(i % 50))};
            book.tagList = {Tag(u"T%1"_qs.arg(i % 30), u"tag %1"_qs.arg(i % 30), 0)};
            if (i % 2 == 0)
                book.series = Series(u"S%1"_qs.arg(i % 500), u"Series %1"_qs.arg(i % 500));
            book.quoteList = {u"A line worth keeping from book %1."_qs.arg(i)};
            list.append(book);
        }
        std::promise<void> done;
        store.books->insert(list, [&done](platform::Result<ImportResponse> response) {
            if (!response || response->failure > 0)
                qFatal("cannot write the bench library");
            done.set_value();
        });
        done.get_future().wait();
    }
    QFile ready(folder + u"/ready"_qs);
    ready.open(QIODevice::WriteOnly);
    return folder;
}

// A fresh copy of the template library for one benchmark, in the folder the program will use.
void useFreshCopy() {
    const QString from = templateLibrary(librarySize);
    const QString to = benchRoot + u"/library"_qs;
    QDir(to).removeRecursively();
    QDir().mkpath(to);
    for (const QString& name : QDir(from).entryList(QDir::Files))
        QFile::copy(from + u'/' + name, to + u'/' + name);
    qputenv("SHELVARA_GROUP_CONTAINER", to.toUtf8());
}

// Runs the program on the request and records its whole time.
void runRequest(benchmark::State& state, const QStringList& arguments) {
    useFreshCopy();
    qint64 bytes = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        QProcess process;
        process.start(QStringLiteral(INTENTS_PROGRAM), arguments);
        process.closeWriteChannel();
        if (!process.waitForFinished(60000) || process.exitCode() != 0)
            qFatal("shelvara-intents failed: %s", process.readAllStandardError().constData());
        bytes = process.readAllStandardOutput().size();
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
    }
    state.counters["answer_bytes"] = double(bytes);
}

void BM_ProgramStartWithoutStore(benchmark::State& state) {
    runRequest(state, {u"--help"_qs});
}

void BM_UpdateProgress(benchmark::State& state) {
    runRequest(state, {uR"({"intent": "BookUpdateProgressIntent", "step": "handle",
                           "parameters": {"book": {"id": "9780000004242"}, "page": 42}})"_qs});
}

void BM_ModifyDetails(benchmark::State& state) {
    runRequest(state, {uR"({"intent": "BookModifyDetailsIntent", "step": "handle",
                           "parameters": {"book": {"identifier": "B004242"}, "rating": 4.5,
                                          "tags": [{"name": "tag 3"}], "authors": [{"name": "Ada", "surname": "Lovelace"}]}})"_qs});
}

void BM_AddQuote(benchmark::State& state) {
    runRequest(state, {uR"({"intent": "BookAddQuoteIntent", "step": "handle",
                           "parameters": {"book": {"id": "B004242"}, "quote": "Once more."}})"_qs});
}

void BM_SelectionChoices(benchmark::State& state) {
    runRequest(state, {uR"({"intent": "BookSelectionIntent", "step": "options", "parameter": "book"})"_qs});
}

void BM_GetAll(benchmark::State& state) {
    runRequest(state, {uR"({"intent": "BookGetAllIntent", "step": "handle"})"_qs});
}

void BM_AuthorChoices(benchmark::State& state) {
    runRequest(state,
               {uR"({"intent": "BookModifyDetailsIntent", "step": "options", "parameter": "authors"})"_qs});
}

BENCHMARK(BM_ProgramStartWithoutStore)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UpdateProgress)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ModifyDetails)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AddQuote)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SelectionChoices)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetAll)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AuthorChoices)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    const QString config = benchRoot + u"/config"_qs;
    QDir().mkpath(config);
    qputenv("SHELVARA_CONFIG_DIR", config.toUtf8());
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
