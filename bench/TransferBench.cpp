// Speed of the CSV import and of the two exports on 10,000 books: a Goodreads-shaped file (every row
// with a Google volume id, so no cover page is downloaded) imported into an empty library, the CSV and
// PDF exports of that library, and, as a yardstick, a plain SQLite insert of the same 10,000 rows (one
// transaction, one prepared statement, a simple table).
//
// Run: build/bench/TransferBench  (the libraries live in a temporary folder removed at the end).

#include "kit/persistence/CoreDataAuthorRepository.h"
#include "kit/persistence/CoreDataBookRepository.h"
#include "kit/persistence/CoreDataCategoryRepository.h"
#include "kit/persistence/CoreDataContactRepository.h"
#include "kit/persistence/CoreDataProgressRepository.h"
#include "kit/persistence/CoreDataSeriesRepository.h"
#include "kit/persistence/CoreDataTagRepository.h"
#include "kit/remote/GoogleBooksBookRepository.h"
#include "kit/transfer/BookCsvWriter.h"
#include "kit/transfer/CsvHeaderRecognizer.h"
#include "kit/transfer/CsvImportFile.h"
#include "kit/transfer/ImportBookReader.h"
#include "kit/transfer/LocalExportService.h"
#include "kit/transfer/LocalImportService.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <future>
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

// Waits for a completion, running the event loop meanwhile (the PDF export answers on the main queue).
template <class T> T wait(const std::function<void(std::function<void(platform::Result<T>)>)>& start) {
    std::promise<platform::Result<T>> promise;
    auto future = promise.get_future();
    start([&promise](platform::Result<T> result) { promise.set_value(std::move(result)); });
    while (future.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        future.wait_for(std::chrono::milliseconds(1));
    }
    auto result = future.get();
    if (!result)
        qFatal("benchmark operation failed: %s", qPrintable(result.error().description()));
    return *result;
}

std::shared_ptr<LocalImportService> importService(const Library& library) {
    auto catalogue = std::make_shared<GoogleBooksBookRepository>(
        nullptr, nullptr, nullptr, u"http://127.0.0.1:1"_qs, u"https://books.google.com"_qs, QString(),
        std::make_shared<platform::UrlSession>());
    CoverLookupSettings nowhere;
    nowhere.webAddress = QUrl(u"http://127.0.0.1:1"_qs);
    nowhere.contentAddress = QUrl(u"http://127.0.0.1:1"_qs);
    return std::make_shared<LocalImportService>(library.books, catalogue, nullptr,
                                                std::make_shared<platform::UrlSession>(), nowhere);
}

ImportResponse importInto(const Library& library, const QByteArray& file) {
    auto service = importService(library);
    const ImportHeaders headers = service->fillImportHeaders(*service->csvHeaders(file));
    return wait<ImportResponse>([&](auto completion) { service->csvImport(file, headers, completion); });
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
        QElapsedTimer timer;
        timer.start();
        const ImportResponse response = importInto(library, file);
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        if (response.success != rowCount)
            state.SkipWithError("not every row was stored");
    }
    state.counters["rows"] = rowCount;
}

void BM_CsvExport10k(benchmark::State& state) {
    auto service =
        std::make_shared<LocalExportService>(exportLibrary().books, ExportFileWriter(workFolder->path()));
    for (auto _ : state) {
        const QUrl url = wait<QUrl>([&](auto completion) { service->csvExport(completion); });
        benchmark::DoNotOptimize(url);
    }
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
        const ImportResponse response =
            wait<ImportResponse>([&](auto completion) { library.books->insert(books, completion); });
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        benchmark::DoNotOptimize(response);
    }
}

// The parts of the CSV export: the repository's fetch, and turning the fetched books into text.
void BM_ExportFetch10k(benchmark::State& state) {
    const auto& books = exportLibrary().books;
    for (auto _ : state) {
        const QList<Book> fetched = wait<QList<Book>>([&](auto completion) {
            books->fetch(LocalExportService::exportPredicates(), LocalExportService::exportSortDescriptors(),
                         nullptr, nullptr, std::nullopt, std::nullopt, completion);
        });
        benchmark::DoNotOptimize(fetched);
    }
}

void BM_CsvText10k(benchmark::State& state) {
    const auto& books = exportLibrary().books;
    const QList<Book> fetched = wait<QList<Book>>([&](auto completion) {
        books->fetch(LocalExportService::exportPredicates(), LocalExportService::exportSortDescriptors(),
                     nullptr, nullptr, std::nullopt, std::nullopt, completion);
    });
    for (auto _ : state)
        benchmark::DoNotOptimize(BookCsvWriter::csvText(fetched));
}

void BM_PdfExport10k(benchmark::State& state) {
    auto service =
        std::make_shared<LocalExportService>(exportLibrary().books, ExportFileWriter(workFolder->path()));
    for (auto _ : state) {
        const QUrl url = wait<QUrl>([&](auto completion) { service->pdfExport(completion); });
        benchmark::DoNotOptimize(url);
    }
    state.counters["bytes"] = double(QFileInfo(workFolder->path() + u"/Shelvara.pdf"_qs).size());
}

// The yardstick: the same rows into a simple table, one transaction, one prepared statement.
void BM_PlainSqliteInsert10k(benchmark::State& state) {
    for (auto _ : state) {
        const QByteArray path = (nextFolder() + u".sqlite"_qs).toUtf8();
        QElapsedTimer timer;
        timer.start();
        sqlite3* db = nullptr;
        sqlite3_open(path.constData(), &db);
        sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
        sqlite3_exec(db,
                     "CREATE TABLE book (id TEXT PRIMARY KEY, goodreadsId TEXT, googleId TEXT, isbn10 TEXT, "
                     "isbn13 TEXT, title TEXT, author TEXT, publisher TEXT, rating REAL, pages INTEGER, "
                     "released TEXT, finished TEXT, state TEXT, readStatus TEXT, description TEXT)",
                     nullptr, nullptr, nullptr);
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO book VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)", -1, &insert,
                           nullptr);
        auto bind = [insert](int index, const QString& text) {
            const QByteArray utf8 = text.toUtf8();
            sqlite3_bind_text(insert, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        };
        for (const Row& row : rows()) {
            bind(1, row.isbn13);
            bind(2, row.goodreadsId);
            bind(3, row.volumeId);
            bind(4, row.isbn10);
            bind(5, row.isbn13);
            bind(6, row.title);
            bind(7, row.author);
            bind(8, row.publisher);
            sqlite3_bind_double(insert, 9, row.myRating.toDouble());
            sqlite3_bind_int64(insert, 10, row.pages.toLongLong());
            bind(11, row.year);
            bind(12, row.dateRead);
            bind(13, u"BOOKSHELF"_qs);
            bind(14, row.shelf);
            bind(15, row.review);
            if (sqlite3_step(insert) != SQLITE_DONE)
                state.SkipWithError("insert failed");
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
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
BENCHMARK(BM_PlainSqliteInsert10k)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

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
