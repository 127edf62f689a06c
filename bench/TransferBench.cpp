// Speed of the CSV import and of the two exports: a Goodreads-shaped file of 10,000 rows (every row with a
// Google volume id, so no cover is looked up) imported into an empty library, a real Goodreads export (as
// it is, and its rows repeated to 1,200 and 10,000 with changed ids and titles) imported with the cover site
// served by a stand-in server on 127.0.0.1 that answers after 100 ms and with no server at all, the
// background cover pass that follows such an import, the CSV and PDF exports of the 10,000 books, the PDF
// export of libraries of 10,000 and 100,000 books made alike side by side (with the peak memory of each),
// and, as yardsticks, plain SQLite inserts of the same rows (one transaction, one prepared statement, a
// simple table).
//
// Run: build/bench/TransferBench  (the libraries live in a temporary folder removed at the end, but for the
// two of the sized PDF export, which are kept in shelvara-transfer-bench under the temporary folder). The
// real export is read from SHELVARA_GOODREADS_SAMPLE (the shared sample by default).

#include "bench/BenchAwait.h"
#include "bench/BenchLibrary.h"
#include "bench/GoodreadsSample.h"
#include "kit/persistence/CoreDataAuthorRepository.h"
#include "kit/persistence/CoreDataBookRepository.h"
#include "kit/persistence/CoreDataCategoryRepository.h"
#include "kit/persistence/CoreDataContactRepository.h"
#include "kit/persistence/CoreDataProgressRepository.h"
#include "kit/persistence/CoreDataSeriesRepository.h"
#include "kit/persistence/CoreDataTagRepository.h"
#include "kit/remote/GoogleBooksBookRepository.h"
#include "kit/transfer/BookCsvWriter.h"
#include "kit/transfer/BookPdfWriter.h"
#include "kit/transfer/CsvHeaderRecognizer.h"
#include "kit/transfer/CsvImportFile.h"
#include "kit/transfer/ImportBookReader.h"
#include "kit/transfer/LocalExportService.h"
#include "kit/transfer/LocalImportService.h"
#include "support/StubHttpServer.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <future>
#include <map>
#include <random>
#include <sqlite3.h>

using namespace shelvara;

namespace {

constexpr int rowCount = 10000;

struct Row {
    QString goodreadsId, title, author, authorLf, isbn10, isbn13, myRating, averageRating, publisher, pages,
        year, dateRead, dateAdded, shelf, review, readCount, volumeId;
};

const QStringList words = {u"river"_qs,  u"silent"_qs, u"garden"_qs,  u"night"_qs, u"empire"_qs, u"glass"_qs,
                           u"winter"_qs, u"stone"_qs,  u"letters"_qs, u"ocean"_qs, u"shadow"_qs, u"Città"_qs};
const QStringList shelves = {u"read"_qs, u"to-read"_qs, u"currently-reading"_qs};

QString phrase(std::mt19937& random, int count) {
    QStringList parts;
    for (int i = 0; i < count; ++i)
        parts << words[int(random() % words.size())];
    return parts.join(QLatin1Char(' '));
}

QString capitalised(QString text) {
    if (!text.isEmpty())
        text[0] = text[0].toUpper();
    return text;
}

const std::vector<Row>& rows() {
    static const std::vector<Row> made = [] {
        std::mt19937 random(14);
        const QString letters = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"_qs;
        std::vector<Row> list;
        for (int i = 0; i < rowCount; ++i) {
            Row row;
            const QString given = capitalised(words[int(random() % words.size())]);
            const QString family = capitalised(words[int(random() % words.size())]) + QString::number(i % 97);
            row.goodreadsId = QString::number(100000 + i);
            row.title = capitalised(phrase(random, 1 + int(random() % 4))) + QStringLiteral(" %1").arg(i);
            row.author = given + u' ' + family;
            row.authorLf = family + u", "_qs + given;
            row.isbn10 = QStringLiteral("%1").arg(100000000 + i, 9, 10, QLatin1Char('0')) + u'X';
            row.isbn13 = QStringLiteral("978%1").arg(1000000000LL + i, 10, 10, QLatin1Char('0'));
            row.myRating = QString::number(random() % 6);
            row.averageRating = QString::number(3.0 + double(random() % 200) / 100.0, 'f', 2);
            row.publisher = capitalised(phrase(random, 2)) + u" Press"_qs;
            row.pages = QString::number(80 + random() % 900);
            row.year = QString::number(1950 + random() % 74);
            row.dateRead = QStringLiteral("20%1/%2/%3")
                               .arg(10 + random() % 14)
                               .arg(1 + random() % 12, 2, 10, QLatin1Char('0'))
                               .arg(1 + random() % 28, 2, 10, QLatin1Char('0'));
            row.dateAdded = row.dateRead;
            row.shelf = shelves[int(random() % shelves.size())];
            row.review = u"\"A "_qs + phrase(random, 6) + u", with \"\"quotes\"\".<br/><br/>And more.\""_qs;
            row.readCount = QString::number(random() % 3);
            for (int c = 0; c < 12; ++c)
                row.volumeId += letters[int(random() % letters.size())];
            list.push_back(row);
        }
        return list;
    }();
    return made;
}

QByteArray goodreadsFile() {
    QString text =
        u"Book Id,Title,Author,Author l-f,Additional Authors,ISBN,ISBN13,My Rating,Average Rating,"
        "Publisher,Binding,Number of Pages,Year Published,Original Publication Year,Date Read,Date Added,"
        "Bookshelves,Bookshelves with positions,Exclusive Shelf,My Review,Spoiler,Private Notes,"
        "Read Count,Owned Copies,Google VolumeID"_qs;
    for (const Row& row : rows()) {
        text += u'\n';
        text += QStringList{row.goodreadsId,
                            row.title,
                            row.author,
                            u'"' + row.authorLf + u'"',
                            QString(),
                            u"=\""_qs + row.isbn10 + u'"',
                            u"=\""_qs + row.isbn13 + u'"',
                            row.myRating,
                            row.averageRating,
                            row.publisher,
                            u"Paperback"_qs,
                            row.pages,
                            row.year,
                            row.year,
                            row.dateRead,
                            row.dateAdded,
                            QString(),
                            QString(),
                            row.shelf,
                            row.review,
                            QString(),
                            QString(),
                            row.readCount,
                            u"0"_qs,
                            row.volumeId}
                    .join(u',');
    }
    return text.toUtf8();
}

struct Library {
    std::shared_ptr<DataPersistorService> service;
    std::shared_ptr<CoreDataBookRepository> books;

    // An empty library in a new group container below the folder.
    static Library open(const QString& folder) {
        QDir().mkpath(folder);
        qputenv("SHELVARA_GROUP_CONTAINER", folder.toUtf8());
        Library library;
        library.service = std::make_shared<DataPersistorService>();
        const auto& s = library.service;
        library.books = CoreDataBookRepository::create(
            s, std::make_shared<CoreDataTagRepository>(s), std::make_shared<CoreDataSeriesRepository>(s),
            std::make_shared<CoreDataContactRepository>(s), std::make_shared<CoreDataAuthorRepository>(s),
            std::make_shared<CoreDataCategoryRepository>(s), std::make_shared<CoreDataProgressRepository>(s),
            nullptr, platform::NotificationCenter::defaultCenter());
        return library;
    }
};

std::unique_ptr<QTemporaryDir> workFolder;
int libraryNumber = 0;

QString nextFolder() {
    return workFolder->path() + QStringLiteral("/library-%1").arg(++libraryNumber);
}

// Where the import looks covers up: nowhere (a port nothing listens on), or a stand-in site.
std::shared_ptr<LocalImportService> importService(const Library& library,
                                                  const QString& site = u"http://127.0.0.1:1"_qs,
                                                  int downloads = CoverLookupLimits().maximumDownloads) {
    auto catalogue = std::make_shared<GoogleBooksBookRepository>(
        nullptr, nullptr, nullptr, u"http://127.0.0.1:1"_qs, u"https://books.google.com"_qs, QString(),
        std::make_shared<platform::UrlSession>());
    CoverLookupSettings settings;
    settings.webAddress = QUrl(site);
    settings.contentAddress = QUrl(site);
    CoverLookupLimits limits;
    limits.maximumDownloads = downloads;
    return std::make_shared<LocalImportService>(library.books, catalogue, nullptr,
                                                std::make_shared<platform::UrlSession>(), settings, limits);
}

ImportResponse importWith(LocalImportService& service, const QByteArray& file) {
    const ImportHeaders headers = service.fillImportHeaders(*service.csvHeaders(file));
    return BenchAwait::result<ImportResponse>(
        [&](auto completion) { service.csvImport(file, headers, completion); });
}

// Waits, outside the timed part, for what an import leaves its store doing after the caller heard the
// result (the search index brought up to date, the log copied into the file): the next round then starts
// on a machine as quiet as the first.
void settle(const Library& library) {
    library.service->privateManagedObjectContext()->performAndWait([] {});
}

ImportResponse importInto(const Library& library, const QByteArray& file) {
    auto service = importService(library);
    return importWith(*service, file);
}

// The library that the exports read: the generated file imported once.
const Library& exportLibrary() {
    static const Library library = [] {
        Library made = Library::open(nextFolder());
        const ImportResponse response = importInto(made, goodreadsFile());
        if (response.success != rowCount)
            qFatal("the export library holds %lld books", static_cast<long long>(response.success));
        return made;
    }();
    return library;
}

void BM_ImportGoodreads10k(benchmark::State& state) {
    const QByteArray file = goodreadsFile();
    for (auto _ : state) {
        const Library library = Library::open(nextFolder());
        auto service = importService(library);
        QElapsedTimer timer;
        timer.start();
        const ImportResponse response = importWith(*service, file);
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        // The service's end waits for what the import still does once its caller has the result.
        service.reset();
        settle(library);
        if (response.success != rowCount)
            state.SkipWithError("not every row was stored");
    }
    state.counters["rows"] = rowCount;
    state.counters["peak_MiB"] = BenchLibrary::residentMiB(0, "VmHWM:");
}

void BM_CsvExport10k(benchmark::State& state) {
    auto service =
        std::make_shared<LocalExportService>(exportLibrary().books, ExportFileWriter(workFolder->path()));
    for (auto _ : state) {
        const QUrl url = BenchAwait::result<QUrl>([&](auto completion) { service->csvExport(completion); });
        benchmark::DoNotOptimize(url);
    }
    state.counters["peak_MiB"] = BenchLibrary::residentMiB(0, "VmHWM:");
}

// The parts of the import: reading the file into keyed rows, turning the rows into books, and the
// repository's bulk insert of those books.
void BM_ImportRead10k(benchmark::State& state) {
    const QByteArray file = goodreadsFile();
    for (auto _ : state) {
        const auto text = CsvImportFile::decode(file);
        benchmark::DoNotOptimize(CsvHeaderRecognizer::readerFor(*text).keyedRows().size());
    }
}

QList<Book> rowBooks(const QByteArray& file) {
    const CsvParser reader = CsvHeaderRecognizer::readerFor(*CsvImportFile::decode(file));
    const ImportHeaders headers = CsvHeaderRecognizer::fillImportHeaders(reader.headers());
    QList<Book> books;
    for (const auto& row : reader.keyedRows())
        books.append(*ImportBookReader::book(row, headers, nullptr));
    return books;
}

void BM_ImportRowsToBooks10k(benchmark::State& state) {
    const QByteArray file = goodreadsFile();
    for (auto _ : state)
        benchmark::DoNotOptimize(rowBooks(file));
}

void BM_RepositoryInsert10k(benchmark::State& state) {
    const QList<Book> books = rowBooks(goodreadsFile());
    for (auto _ : state) {
        const Library library = Library::open(nextFolder());
        QElapsedTimer timer;
        timer.start();
        const ImportResponse response = BenchAwait::result<ImportResponse>(
            [&](auto completion) { library.books->insert(books, completion); });
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        settle(library);
        benchmark::DoNotOptimize(response);
    }
}

// The parts of the CSV export: the repository's fetch, and turning the fetched books into text.
void BM_ExportFetch10k(benchmark::State& state) {
    const auto& books = exportLibrary().books;
    for (auto _ : state) {
        const QList<Book> fetched = BenchAwait::result<QList<Book>>(
            [&](auto completion) { books->fetch(LocalExportService::exportRequest(), completion); });
        benchmark::DoNotOptimize(fetched);
    }
}

void BM_CsvText10k(benchmark::State& state) {
    const auto& books = exportLibrary().books;
    const QList<Book> fetched = BenchAwait::result<QList<Book>>(
        [&](auto completion) { books->fetch(LocalExportService::exportRequest(), completion); });
    for (auto _ : state)
        benchmark::DoNotOptimize(BookCsvWriter::csvText(fetched));
}

void BM_PdfExport10k(benchmark::State& state) {
    auto service =
        std::make_shared<LocalExportService>(exportLibrary().books, ExportFileWriter(workFolder->path()));
    for (auto _ : state) {
        const QUrl url = BenchAwait::result<QUrl>([&](auto completion) { service->pdfExport(completion); });
        benchmark::DoNotOptimize(url);
    }
    state.counters["bytes"] = double(QFileInfo(workFolder->path() + u"/Shelvara.pdf"_qs).size());
    state.counters["peak_MiB"] = BenchLibrary::residentMiB(0, "VmHWM:");
}

// The libraries of the sized PDF export: the benchmarks' random books (three-word titles, one or two authors
// of size / 5, a publisher, a fifth of them in the wishlist), written once and kept.
const Library& sizedLibrary(int size) {
    static std::map<int, Library> libraries;
    if (const auto found = libraries.find(size); found != libraries.end())
        return found->second;
    const QString folder =
        BenchLibrary(u"shelvara-transfer-bench"_qs, size).make(&BenchLibrary::fillWithRandomBooks);
    return libraries.emplace(size, Library::open(folder)).first->second;
}

// The whole export (fetch, layout, file) of a library of each size. Its memory: the resident memory when it
// starts (the libraries opened before it included) and the peak while it runs, the process's peak being
// reset when it starts. Its processor time (cpu_s): that of the whole process, every thread of the export
// included, for one export.
void BM_PdfExportOfBooks(benchmark::State& state) {
    const Library& library = sizedLibrary(int(state.range(0)));
    auto service = std::make_shared<LocalExportService>(library.books, ExportFileWriter(workFolder->path()));
    QFile peak(u"/proc/self/clear_refs"_qs);
    if (peak.open(QIODevice::WriteOnly))
        peak.write("5");
    peak.close();
    const double start = BenchLibrary::residentMiB();
    const double processorBefore = BenchLibrary::processorSeconds();
    for (auto _ : state) {
        const QUrl url = BenchAwait::result<QUrl>([&](auto completion) { service->pdfExport(completion); });
        benchmark::DoNotOptimize(url);
    }
    state.counters["cpu_s"] = (BenchLibrary::processorSeconds() - processorBefore) /
                              double(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["bytes"] = double(QFileInfo(workFolder->path() + u"/Shelvara.pdf"_qs).size());
    state.counters["start_MiB"] = start;
    state.counters["peak_MiB"] = BenchLibrary::residentMiB(0, "VmHWM:");
}

// The parts of that export: the repository's fetch of the books, and laying them out as the PDF document.
void BM_PdfExportFetchOfBooks(benchmark::State& state) {
    const Library& library = sizedLibrary(int(state.range(0)));
    for (auto _ : state) {
        const QList<Book> fetched = BenchAwait::result<QList<Book>>(
            [&](auto completion) { library.books->fetch(LocalExportService::exportRequest(), completion); });
        benchmark::DoNotOptimize(fetched);
    }
}

void BM_PdfRenderOfBooks(benchmark::State& state) {
    const Library& library = sizedLibrary(int(state.range(0)));
    const QList<Book> fetched = BenchAwait::result<QList<Book>>(
        [&](auto completion) { library.books->fetch(LocalExportService::exportRequest(), completion); });
    for (auto _ : state)
        benchmark::DoNotOptimize(BookPdfWriter::render(fetched));
}

// --- A real Goodreads export.

const QByteArray& exportOfRows(int rows) {
    static QHash<int, QByteArray> files;
    auto it = files.find(rows);
    if (it == files.end())
        it = files.insert(rows, rows == 0 ? GoodreadsSample::bytes() : GoodreadsSample::repeated(rows));
    return it.value();
}

// The stand-in cover site: every book page shows a front cover, after 100 ms.
testsupport::StubHttpServer& slowSite() {
    static testsupport::StubHttpServer* server = [] {
        auto* made = new testsupport::StubHttpServer();
        made->route("/books", [made](const testsupport::StubRequest& request) {
            const QByteArray isbn = request.query.mid(request.query.indexOf("ISBN") + 4);
            testsupport::StubResponse response = testsupport::StubResponse::bytes(
                "<html><body><img src=\"" + made->baseAddress().toUtf8() + "/books/content?id=V" + isbn +
                    "&printsec=frontcover&img=1&zoom=1\"></body></html>",
                "text/html");
            response.delay = std::chrono::milliseconds(100);
            return response;
        });
        return made;
    }();
    return *server;
}

// Arguments: the rows (0: the export as it is), and whether the stand-in site answers (1) or there is
// no server at all (0). The time is the import's, up to its result; the cover pass goes on after it and
// is left to end before the next round.
void BM_ImportRealExport(benchmark::State& state) {
    const QByteArray& file = exportOfRows(int(state.range(0)));
    const bool site = state.range(1) != 0;
    ImportResponse response;
    for (auto _ : state) {
        const Library library = Library::open(nextFolder());
        auto service = importService(library, site ? slowSite().baseAddress() : u"http://127.0.0.1:1"_qs);
        std::promise<void> passEnded;
        service->coverPass()->setFinished([&passEnded](ImportCoverPass::Summary) { passEnded.set_value(); });
        QElapsedTimer timer;
        timer.start();
        response = importWith(*service, file);
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        // The pass would otherwise run on into the next round; with a site it is cut short, as at a quit.
        service.reset();
        passEnded.get_future().wait();
        settle(library);
    }
    state.counters["rows"] = double(response.total);
    state.counters["stored"] = double(response.success);
}

// The background cover pass after an import, from the import's result to the pass's end, with the given
// number of requests at a time. Argument: rows (0: the export as it is), requests at a time.
void BM_CoverPassRealExport(benchmark::State& state) {
    const QByteArray& file = exportOfRows(int(state.range(0)));
    ImportCoverPass::Summary summary;
    for (auto _ : state) {
        const Library library = Library::open(nextFolder());
        auto service = importService(library, slowSite().baseAddress(), int(state.range(1)));
        std::promise<ImportCoverPass::Summary> passEnded;
        service->coverPass()->setFinished(
            [&passEnded](ImportCoverPass::Summary ended) { passEnded.set_value(ended); });
        importWith(*service, file);
        QElapsedTimer timer;
        timer.start();
        auto ended = passEnded.get_future();
        while (ended.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            ended.wait_for(std::chrono::milliseconds(1));
        }
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        summary = ended.get();
    }
    state.counters["asked"] = double(summary.asked);
    state.counters["stored"] = double(summary.stored);
}

// A yardstick: rows into a new simple table of text columns, in one transaction with one prepared
// statement; `cells` gives a row's values, one per column. The seconds it took.
double plainSqliteInsert(benchmark::State& state, const QStringList& columnNames, qsizetype rowCount,
                         const std::function<QStringList(qsizetype)>& cells) {
    const QByteArray path = (nextFolder() + u".sqlite"_qs).toUtf8();
    const QByteArray create = "CREATE TABLE book (" + columnNames.join(u" TEXT, "_qs).toUtf8() + " TEXT)";
    QByteArray insertSql = "INSERT INTO book VALUES (?";
    for (qsizetype i = 1; i < columnNames.size(); ++i)
        insertSql += ",?";
    insertSql += ")";
    QElapsedTimer timer;
    timer.start();
    sqlite3* db = nullptr;
    sqlite3_open(path.constData(), &db);
    sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    sqlite3_exec(db, create.constData(), nullptr, nullptr, nullptr);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, insertSql.constData(), -1, &insert, nullptr);
    for (qsizetype row = 0; row < rowCount; ++row) {
        const QStringList values = cells(row);
        for (int i = 0; i < values.size(); ++i) {
            const QByteArray utf8 = values[i].toUtf8();
            sqlite3_bind_text(insert, i + 1, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        }
        if (sqlite3_step(insert) != SQLITE_DONE)
            state.SkipWithError("insert failed");
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return double(timer.nsecsElapsed()) / 1e9;
}

// The yardstick for the real export: its rows, already read into cells.
void BM_PlainSqliteInsertRealExport(benchmark::State& state) {
    const QString text = *CsvImportFile::decode(exportOfRows(int(state.range(0))));
    const CsvParser reader = CsvHeaderRecognizer::readerFor(text);
    const QStringList columns = {u"Book Id"_qs,   u"Title"_qs,           u"Author"_qs,
                                 u"ISBN"_qs,      u"ISBN13"_qs,          u"My Rating"_qs,
                                 u"Publisher"_qs, u"Number of Pages"_qs, u"Year Published"_qs,
                                 u"Date Read"_qs, u"Exclusive Shelf"_qs, u"My Review"_qs};
    QStringList names = columns;
    for (QString& name : names)
        name = u'"' + name + u'"';
    for (auto _ : state) {
        state.SetIterationTime(plainSqliteInsert(state, names, reader.keyedRows().size(), [&](qsizetype row) {
            QStringList values;
            for (const QString& column : columns)
                values.append(reader.keyedRows().at(row).value(column));
            return values;
        }));
    }
    state.counters["rows"] = double(reader.keyedRows().size());
}

// The yardstick: the same rows into a simple table, one transaction, one prepared statement.
void BM_PlainSqliteInsert10k(benchmark::State& state) {
    const QStringList names = {u"id"_qs,     u"goodreadsId"_qs, u"googleId"_qs,   u"isbn10"_qs,
                               u"isbn13"_qs, u"title"_qs,       u"author"_qs,     u"publisher"_qs,
                               u"rating"_qs, u"pages"_qs,       u"released"_qs,   u"finished"_qs,
                               u"state"_qs,  u"readStatus"_qs,  u"description"_qs};
    for (auto _ : state) {
        state.SetIterationTime(plainSqliteInsert(state, names, rowCount, [](qsizetype index) {
            const Row& row = rows()[std::size_t(index)];
            return QStringList{row.isbn13, row.goodreadsId, row.volumeId,    row.isbn10,   row.isbn13,
                               row.title,  row.author,      row.publisher,   row.myRating, row.pages,
                               row.year,   row.dateRead,    u"BOOKSHELF"_qs, row.shelf,    row.review};
        }));
    }
}

} // namespace

BENCHMARK(BM_ImportGoodreads10k)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ImportRead10k)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ImportRowsToBooks10k)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RepositoryInsert10k)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CsvExport10k)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ExportFetch10k)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CsvText10k)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PdfExport10k)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_PdfExportOfBooks)
    ->ArgName("books")
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
BENCHMARK(BM_PdfExportFetchOfBooks)
    ->ArgName("books")
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
BENCHMARK(BM_PdfRenderOfBooks)
    ->ArgName("books")
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
BENCHMARK(BM_PlainSqliteInsert10k)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ImportRealExport)
    ->ArgNames({"rows", "site"})
    ->ArgsProduct({{0, 1200, 10000}, {0, 1}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_PlainSqliteInsertRealExport)
    ->ArgName("rows")
    ->Arg(0)
    ->Arg(1200)
    ->Arg(10000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_CoverPassRealExport)
    ->ArgNames({"rows", "atOnce"})
    ->Args({0, 4})
    ->Args({0, 6})
    ->Args({0, 8})
    ->Args({0, 16})
    ->Args({1200, 6})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

int main(int argc, char** argv) {
    workFolder = std::make_unique<QTemporaryDir>(QDir::tempPath() + u"/shelvara-transfer-bench-XXXXXX"_qs);
    qputenv("SHELVARA_CONFIG_DIR", (workFolder->path() + u"/config"_qs).toUtf8());
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    workFolder.reset();
    return 0;
}
