// The exports through a real store: the CSV file byte for byte, the PDF read back with poppler, the
// fetch they make, and the errors they pass on.

#include "kit/transfer/LocalExportService.h"
#include "MockLocalBookRepository.h"
#include "PdfListing.h"
#include "TestPrinters.h"
#include "TransferTestSupport.h"
#include "kit/persistence/CDBook.h"
#include "kit/transfer/BookCsvWriter.h"
#include "kit/transfer/BookPdfWriter.h"
#include "kit/transfer/LocalExportServiceError.h"
#include "support/StartedProgram.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <iostream>
#include <sys/stat.h>
#include <thread>

using namespace shelvara;
using namespace transfertest;

namespace {

QByteArray readFile(const QUrl& url) {
    QFile file(url.toLocalFile());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Waits for a completion that arrives on the main queue, running the event loop meanwhile.
platform::Result<QUrl> awaitOnMain(const std::function<void(ExportService::ExportCompletion)>& start,
                                   bool* onMain = nullptr,
                                   std::chrono::milliseconds timeout = testsupport::patience) {
    // Held by the completion too, which a timed-out wait leaves behind.
    struct Answer {
        std::optional<platform::Result<QUrl>> result;
        int calls = 0;
        bool onMain = false;
    };
    const auto answer = std::make_shared<Answer>();
    start([answer](platform::Result<QUrl> result) {
        answer->onMain = QThread::currentThread() == QCoreApplication::instance()->thread();
        if (++answer->calls == 1)
            answer->result = std::move(result);
    });
    if (!testsupport::waitUntil([&] { return answer->result.has_value(); }, timeout)) {
        ADD_FAILURE() << "the completion was never called";
        return platform::fail(platform::Error::generic(QStringLiteral("timeout")));
    }
    testsupport::drainMainQueue();
    EXPECT_EQ(answer->calls, 1);
    if (onMain)
        *onMain = answer->onMain;
    return *answer->result;
}

QString run(const QString& program, const QStringList& arguments) {
    testsupport::StartedProgram process;
    process.start(program, arguments);
    if (!process.waitForFinished() || process.exitCode() != 0)
        return {};
    return QString::fromUtf8(process.readAllStandardOutput());
}

const QByteArray expectedCsv =
    "createdAt;updatedAt;id;googleBooksId;goodreadsId;isbn10;isbn13;title;authors;language;publisher;"
    "categories;tags;releaseDate;startedReading;finishedReading;description;averageRating;pageCount;state;"
    "read;personalComment;readingStatus\n"
    "1600000000.5;1700000000.0;untitled-4;;;;;\"\";\"Hidden Writer\";\"\";\"\";\"\";\"\";;;;\"\";\"0.0\";;"
    "BOOKSHELF;to-read;\"\";to-read\n"
    "1600000000.5;1700000000.0;9780441013593;B1hSG45JCX4C;234225;0441013597;9780441013593;\"Dune\";"
    "\"Frank Herbert\";\"en\";\"Ace\";\"Fiction, Science Fiction\";\"favourites,sci-fi\";2005-08-02;"
    "2020-01-02;2020-01-31;\"A \"\"desert\"\" planet;\nspice.\";\"4.0\";604;BOOKSHELF;read;"
    "\"Re-read; loved it\";read\n"
    "1600000000.5;1700000000.0;044100556X;;\"18;\"\"423\";044100556X;;\"the \"\"Left\"\" Hand\";"
    "\"Anon,Ursula K. Le Guin\";\"\";\"\";\"\";\"\";;;;\"\";\"4.25\";;WISHLIST;to-read;\"\";to-read\n"
    "1600000000.5;1700000000.0;zebra-1;;;;;\"Zebra\";\"\";\"\";\"\";\"\";\"\";;;;\"\";\"0.0\";;BOOKSHELF;"
    "reading;\"\";reading";

} // namespace

TEST(LocalExportServiceCsv, WritesTheLibraryByteForByte) {
    const TransferLibrary library = TransferLibrary::open();
    store(library, exportLibrary());
    auto service = std::make_shared<LocalExportService>(library.books);

    const auto url = await<QUrl>([&](auto completion) { service->csvExport(completion); });
    ASSERT_TRUE(url) << url.error().description().toStdString();
    EXPECT_EQ(QFileInfo(url->toLocalFile()).fileName(), QStringLiteral("Shelvara.csv"));
    // The folder is the user's alone.
    EXPECT_EQ(QFileInfo(QFileInfo(url->toLocalFile()).path()).permissions() & 0x0077, 0);
    // The store files a book with an ISBN under it, gives authors back by surname ("Anon" before
    // "Le Guin") and keeps a missing rating as 0.
    EXPECT_EQ(QString::fromUtf8(readFile(*url)), QString::fromUtf8(expectedCsv));

    // A second export replaces the first file; an empty library gives the header alone.
    ASSERT_TRUE(await<bool>([&](auto completion) { library.books->removeAll(completion); }));
    testsupport::drainMainQueue();
    const auto again = await<QUrl>([&](auto completion) { service->csvExport(completion); });
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, *url);
    EXPECT_EQ(QString::fromUtf8(readFile(*again)),
              QString::fromUtf8(expectedCsv.left(expectedCsv.indexOf('\n'))));
}

TEST(LocalExportServicePdf, WritesAnA4ListingThroughTheRepository) {
    if (QStandardPaths::findExecutable("pdftotext").isEmpty() ||
        QStandardPaths::findExecutable("pdfinfo").isEmpty())
        GTEST_SKIP() << "poppler-utils (pdftotext, pdfinfo) is not installed";
    const TransferLibrary library = TransferLibrary::open();
    store(library, exportLibrary());
    auto service =
        std::make_shared<LocalExportService>(library.books, ExportFileWriter(testsupport::outputDir()));

    bool onMain = false;
    const auto url = awaitOnMain([&](auto completion) { service->pdfExport(completion); }, &onMain);
    ASSERT_TRUE(url) << url.error().description().toStdString();
    EXPECT_TRUE(onMain);
    const QString path = url->toLocalFile();
    EXPECT_EQ(QFileInfo(path).fileName(), QStringLiteral("Shelvara.pdf"));
    EXPECT_TRUE(
        run("pdfinfo", {path})
            .contains(QRegularExpression(QStringLiteral("Page size:\\s+595\\S* x 84\\S+ pts \\(A4\\)"))));

    const QStringList lines = run("pdftotext", {path, "-"}).split(u'\n', Qt::SkipEmptyParts);
    EXPECT_EQ(lines, (QStringList{"Library", "Dune", "Frank Herbert, Ace, 2005", "Zebra", "Wishlist",
                                  "the \"Left\" Hand", "Anon, Ursula K. Le Guin", "\f"}))
        << lines.join(u'|').toStdString();
}

TEST(LocalExportServiceFetch, AsksForLibraryAndWishlistByTitleAndPassesErrorsOn) {
    auto repository = std::make_shared<testing::StrictMock<MockLocalBookRepository>>();
    auto service = std::make_shared<LocalExportService>(repository);
    const platform::Error failure(CoreDataBookRepositoryError::notFound, QStringLiteral("store gone"));
    EXPECT_CALL(*repository, fetch).Times(2).WillRepeatedly([&](BookListRequest request, auto completion) {
        ASSERT_EQ(request.books.size(), 1u);
        EXPECT_EQ(request.books.front().kind(), BookListRequest::Books::Kind::state);
        EXPECT_EQ(request.books.front().values(), (QStringList{u"BOOKSHELF"_qs, u"WISHLIST"_qs}));
        EXPECT_EQ(request.order, BookListRequest::Order::titleIgnoringCase);
        EXPECT_FALSE(request.filter);
        EXPECT_FALSE(request.search);
        EXPECT_TRUE(request.sort.isEmpty());
        EXPECT_EQ(request.limit, std::nullopt);
        EXPECT_EQ(request.offset, 0);
        completion(platform::fail(failure));
    });

    const auto csv = await<QUrl>([&](auto completion) { service->csvExport(completion); });
    ASSERT_FALSE(csv);
    EXPECT_TRUE(csv.error().is(CoreDataBookRepositoryError::notFound));
    const auto pdf = awaitOnMain([&](auto completion) { service->pdfExport(completion); });
    ASSERT_FALSE(pdf);
    EXPECT_TRUE(pdf.error().is(CoreDataBookRepositoryError::notFound));
}

TEST(LocalExportServiceFetch, UnwritableFolderGivesCannotConvertToCsv) {
    auto repository = std::make_shared<testing::NiceMock<MockLocalBookRepository>>();
    ON_CALL(*repository, fetch).WillByDefault([](auto, auto completion) {
        completion(QList<Book>(exportLibrary()));
    });
    auto service = std::make_shared<LocalExportService>(
        repository, ExportFileWriter(testsupport::makeTempDir() + QStringLiteral("/missing/folder")));
    const auto csv = await<QUrl>([&](auto completion) { service->csvExport(completion); });
    ASSERT_FALSE(csv);
    EXPECT_TRUE(csv.error().is(LocalExportServiceError::cannotConvertToCsv));
    const auto pdf = awaitOnMain([&](auto completion) { service->pdfExport(completion); });
    ASSERT_FALSE(pdf);
    EXPECT_TRUE(pdf.error().is(LocalExportServiceError::cannotConvertToCsv));
}

namespace {

// The files an export left in a folder.
QStringList filesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
}

} // namespace

// Libraries of every size through the store and the export: the listing holds every listed book's title
// once and in order (the library by title, then the wishlist), on pages that follow the book count, none of
// them blank; 10,000 books are laid out as one layout of the whole lays them out. (One layout of 45,000
// books gave a blank page and one of 50,000 never ended.)
class LocalExportServicePdfOfSize : public testing::TestWithParam<int> {};

TEST_P(LocalExportServicePdfOfSize, ListsEveryTitleInOrderOnPagesThatFollowTheBookCount) {
    if (!canReadPdf())
        GTEST_SKIP() << "poppler-utils (pdftotext, pdfinfo) is not installed";
    const int count = GetParam();
#ifdef __SANITIZE_ADDRESS__
    // The sanitizer makes the store, the layout and the drawing ten times slower and more (10,000 books take
    // some three minutes, the larger libraries never finished): the listing's runs of pages are met as well
    // by the smallest library.
    if (count > 10000)
        GTEST_SKIP() << "too slow in a sanitized build; the listing of 10,000 books runs there";
#endif
    const QList<Book> books = numberedLibrary(count);
    const TransferLibrary library = TransferLibrary::open();
    const auto inserted = await<ImportResponse>(
        [&](auto completion) { library.books->insert(books, completion); }, std::chrono::minutes(10));
    ASSERT_TRUE(inserted);
    ASSERT_EQ(inserted->success, count);

    // Kept in the test output folder, where a person can look at it.
    const QString folder = testsupport::outputDir() + QStringLiteral("/pdf-export-%1").arg(count);
    ASSERT_TRUE(QDir().mkpath(folder));
    auto service = std::make_shared<LocalExportService>(library.books, ExportFileWriter(folder));
    const auto url = awaitOnMain([&](auto completion) { service->pdfExport(completion); }, nullptr,
                                 std::chrono::minutes(10));
    ASSERT_TRUE(url) << url.error().description().toStdString();
    const QString path = url->toLocalFile();
    const int pages = pdfPageCount(path);
    const QStringList texts = pdfPages(path);
    ASSERT_EQ(texts.size(), pages);
    for (qsizetype page = 0; page < texts.size(); ++page)
        ASSERT_FALSE(texts[page].trimmed().isEmpty())
            << "page " << page + 1 << " of " << pages << " is blank";

    // The titles begin with their numbers, so the store's order (by title, ignoring case) is the numbers'.
    QStringList titles;
    QStringList wishlist;
    for (const Book& book : books) {
        if (book.title && book.state == BookState::library)
            titles.append(book.title->simplified());
        else if (book.title && book.state == BookState::wishlist)
            wishlist.append(book.title->simplified());
    }
    const qsizetype listed = titles.size() + wishlist.size();
    titles.prepend(QStringLiteral("Library"));
    titles.append(QStringLiteral("Wishlist"));
    titles.append(wishlist);
    const QString text = texts.join(u' ').simplified();
    EXPECT_TRUE(text.startsWith(titles.first()));
    qsizetype at = 0;
    for (const QString& title : titles) {
        const qsizetype found = text.indexOf(title, at);
        ASSERT_GE(found, 0) << "missing or out of order: " << title.toStdString();
        at = found + title.size();
    }
    // Once each: as many numbers as listed books.
    EXPECT_EQ(text.count(QStringLiteral("No. ")), listed);

    // As many pages for each book as a short listing of the same books takes.
    const QList<Book> sample = books.mid(0, 2000);
    const auto samplePdf = BookPdfWriter::render(sample);
    ASSERT_TRUE(samplePdf);
    const QString samplePath = savePdf(QStringLiteral("Shelvara-sample-%1.pdf").arg(count), *samplePdf);
    const qsizetype sampleListed = std::count_if(sample.begin(), sample.end(), [](const Book& book) {
        return book.title && book.state != BookState::none;
    });
    const double pagesPerBook = double(pdfPageCount(samplePath)) / double(sampleListed);
    EXPECT_NEAR(double(pages) / double(listed), pagesPerBook, pagesPerBook * 0.03);

    if (count <= 10000) {
        const auto fetched = await<QList<Book>>(
            [&](auto completion) { library.books->fetch(LocalExportService::exportRequest(), completion); });
        ASSERT_TRUE(fetched);
        const QString one = savePdf(QStringLiteral("Shelvara-one-layout-%1.pdf").arg(count),
                                    renderAsOneLayout(*fetched, std::nullopt));
        EXPECT_EQ(pdfPageCount(one), pages);
        EXPECT_TRUE(pdfPages(one) == texts) << "the pages differ from one layout's";
    }
}

INSTANTIATE_TEST_SUITE_P(Books, LocalExportServicePdfOfSize, testing::Values(10000, 45000, 100000),
                         [](const testing::TestParamInfo<int>& info) { return std::to_string(info.param); });

namespace {

// The two exports, each with the line it says when it is stopped.
struct ExportKind {
    const char* label;
    bool pdf;
    const char* stoppedLine;
    QString fileName() const { return pdf ? ExportFileWriter::pdfFileName : ExportFileWriter::csvFileName; }
};

const ExportKind exportKinds[] = {
    {"PDF", true, "the PDF export was stopped before it was written\n"},
    {"CSV", false, "the CSV export was stopped before it was written\n"},
};

void startExport(LocalExportService& service, const ExportKind& kind,
                 ExportService::ExportCompletion completion) {
    if (kind.pdf)
        service.pdfExport(std::move(completion));
    else
        service.csvExport(std::move(completion));
}

} // namespace

// The program asked to end at any point of an export's work (its first question, while the file is made,
// and once the file is written but before it is handed on): no file, the stop said once, completed as
// stopped on the main queue.
TEST(LocalExportService, AskedToStopItWritesNothingAndSaysSoOnce) {
    if (!canReadPdf())
        GTEST_SKIP() << "poppler-utils (pdftotext, pdfinfo) is not installed";
    const TransferLibrary library = TransferLibrary::open();
    const QList<Book> books = numberedLibrary(2000);
    ASSERT_TRUE(await<ImportResponse>([&](auto completion) { library.books->insert(books, completion); }));
    for (const ExportKind& kind : exportKinds) {
        SCOPED_TRACE(kind.label);
        const auto exportWith = [&](const QString& folder, const std::function<bool()>& stop) {
            auto service =
                std::make_shared<LocalExportService>(library.books, ExportFileWriter(folder), stop);
            bool onMain = false;
            auto result =
                awaitOnMain([&](auto completion) { startExport(*service, kind, completion); }, &onMain);
            EXPECT_TRUE(onMain);
            return result;
        };

        // How often a whole export asks.
        std::atomic<int> asks{0};
        const QString whole = testsupport::makeTempDir();
        ASSERT_TRUE(exportWith(whole, [&] {
            ++asks;
            return false;
        }));
        EXPECT_EQ(filesIn(whole), QStringList{kind.fileName()});
        // Asked at its first question, while the file is made, and once the file is written.
        for (const int yesAt : {1, 5, asks.load()}) {
            SCOPED_TRACE(yesAt);
            std::atomic<int> asked{0};
            const QString folder = testsupport::makeTempDir();
            testing::internal::CaptureStderr();
            const auto stopped = exportWith(folder, [&] { return ++asked >= yesAt; });
            const QString said = QString::fromStdString(testing::internal::GetCapturedStderr());
            ASSERT_FALSE(stopped);
            EXPECT_TRUE(stopped.error().is(LocalExportServiceError::stopped));
            EXPECT_EQ(asked.load(), yesAt);
            EXPECT_EQ(filesIn(folder), QStringList());
            EXPECT_EQ(said.count(QLatin1String(kind.stoppedLine)), 1) << said.toStdString();
        }
    }
}

// The service shut down (as the program's end does) or let go while an export is under way, before its
// books are fetched or while its file is made: once that returns, the export has stopped and its work has
// ended (its completion, as stopped, waits on the main queue, and nothing of it asks anything any more), no
// file is left, and the stop is said once.
TEST(LocalExportService, ShutDownStopsTheExportsUnderWayAndWaitsForTheirWork) {
    const QList<Book> books = numberedLibrary(3000);
    enum class Moment { beforeTheFetch, whileMade, letGoWhileMade };
    const struct Case {
        const char* label;
        Moment moment;
    } cases[] = {
        {"shut down before the books are fetched", Moment::beforeTheFetch},
        {"shut down while the file is made", Moment::whileMade},
        {"let go while the file is made", Moment::letGoWhileMade},
    };
    for (const ExportKind& kind : exportKinds) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(kind.label) + ", " + c.label);
            auto repository = std::make_shared<testing::NiceMock<MockLocalBookRepository>>();
            LocalBookRepository::Completion<QList<Book>> fetched;
            ON_CALL(*repository, fetch).WillByDefault([&](auto, auto completion) { fetched = completion; });
            std::atomic<int> asks{0};
            const QString folder = testsupport::makeTempDir();
            auto service = std::make_shared<LocalExportService>(repository, ExportFileWriter(folder), [&] {
                ++asks;
                return false;
            });
            int calls = 0;
            std::optional<platform::Result<QUrl>> result;
            testing::internal::CaptureStderr();
            startExport(*service, kind, [&](platform::Result<QUrl> answer) {
                ++calls;
                result = std::move(answer);
            });
            ASSERT_TRUE(fetched);
            // The store answers on a thread of its own.
            std::thread store;
            if (c.moment == Moment::beforeTheFetch) {
                service->shutDown();
                store = std::thread([&] { fetched(books); });
                EXPECT_TRUE(testsupport::waitUntil([&] { return calls > 0; }));
            } else {
                store = std::thread([&] { fetched(books); });
                ASSERT_TRUE(testsupport::waitUntil([&] { return asks.load() >= 2; }));
                if (c.moment == Moment::whileMade)
                    service->shutDown();
                else
                    service.reset();
                const int asked = asks.load();
                testsupport::drainMainQueue();
                EXPECT_EQ(calls, 1);
                EXPECT_EQ(asks.load(), asked);
            }
            store.join();
            testsupport::drainMainQueue();
            const QString said = QString::fromStdString(testing::internal::GetCapturedStderr());
            EXPECT_EQ(calls, 1);
            ASSERT_TRUE(result.has_value());
            ASSERT_FALSE(*result);
            EXPECT_TRUE(result->error().is(LocalExportServiceError::stopped));
            EXPECT_EQ(filesIn(folder), QStringList());
            EXPECT_EQ(said.count(QLatin1String(kind.stoppedLine)), 1) << said.toStdString();
            if (c.moment == Moment::beforeTheFetch) {
                EXPECT_EQ(asks.load(), 0);
            }
        }
    }
}

namespace {

// How much of a file in the folder this process is writing now (an unnamed file while it is made), or -1 when
// it writes none.
qint64 beingWritten(const QString& folder) {
    qint64 written = -1;
    const QString inFolder = QFileInfo(folder).canonicalFilePath() + u'/';
    for (const QFileInfo& descriptor :
         QDir(QStringLiteral("/proc/self/fd"))
             .entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        if (!descriptor.symLinkTarget().startsWith(inFolder))
            continue;
        struct stat info {};
        if (::stat(QFile::encodeName(descriptor.filePath()).constData(), &info) == 0 && S_ISREG(info.st_mode))
            written = std::max<qint64>(written, info.st_size);
    }
    return written;
}

} // namespace

// The CSV export asks whether to stop while it makes its text, before it begins its file, and between the
// pieces it writes: a yes while the text is made begins no file, and a yes between the pieces of a large
// file (three of them) writes no more of it. Either way no file is left, the stop is said once, and the
// export completes as stopped.
TEST(LocalExportService, ACsvExportStopsWhileItsTextIsMadeAndBetweenItsWrittenPieces) {
    QList<Book> books = numberedLibrary(3000);
    for (Book& book : books)
        book.description = QString(4000, u'd');
    const QByteArray whole = BookCsvWriter::csvFile(books, {}).value_or(QByteArray());
    ASSERT_GT(whole.size(), 8 << 20);
    enum class When { whileTheTextIsMade, betweenThePieces };
    const struct Case {
        const char* label;
        When when;
    } cases[] = {{"while its text is made", When::whileTheTextIsMade},
                 {"between the pieces it writes", When::betweenThePieces}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto repository = std::make_shared<testing::NiceMock<MockLocalBookRepository>>();
        ON_CALL(*repository, fetch).WillByDefault([&](auto, auto completion) { completion(books); });
        const QString folder = testsupport::makeTempDir();
        int asks = 0;
        int asksWhileWriting = 0;
        qint64 writtenAtTheStop = -1;
        auto service = std::make_shared<LocalExportService>(repository, ExportFileWriter(folder), [&] {
            ++asks;
            const qint64 written = beingWritten(folder);
            asksWhileWriting += written >= 0 ? 1 : 0;
            const bool stop = c.when == When::whileTheTextIsMade ? asks >= 2 : written > 0;
            if (stop && writtenAtTheStop < 0)
                writtenAtTheStop = written;
            return stop;
        });
        testing::internal::CaptureStderr();
        const auto result = awaitOnMain([&](auto completion) { service->csvExport(completion); });
        const QString said = QString::fromStdString(testing::internal::GetCapturedStderr());
        ASSERT_FALSE(result);
        EXPECT_TRUE(result.error().is(LocalExportServiceError::stopped));
        EXPECT_EQ(filesIn(folder), QStringList());
        EXPECT_EQ(said.count(QLatin1String("the CSV export was stopped before it was written\n")), 1)
            << said.toStdString();
        if (c.when == When::whileTheTextIsMade) {
            EXPECT_EQ(asksWhileWriting, 0);
        } else {
            EXPECT_GT(writtenAtTheStop, 0);
            EXPECT_LT(writtenAtTheStop, whole.size());
        }
    }
}

TEST(LocalExportServicePdf, AListingThatCannotBeLaidOutIsAnErrorAndNoFile) {
    Book endless = exportLibrary().first();
    endless.title = QStringLiteral("Endless ") + QStringList(100000, u"x"_qs).join(QChar::LineSeparator);
    endless.state = BookState::library;
    auto repository = std::make_shared<testing::NiceMock<MockLocalBookRepository>>();
    ON_CALL(*repository, fetch).WillByDefault([&](auto, auto completion) {
        completion(QList<Book>{exportLibrary().first(), endless});
    });
    const QString folder = testsupport::makeTempDir();
    auto service = std::make_shared<LocalExportService>(repository, ExportFileWriter(folder));
    const auto pdf = awaitOnMain([&](auto completion) { service->pdfExport(completion); });
    ASSERT_FALSE(pdf);
    EXPECT_TRUE(pdf.error().is(LocalExportServiceError::cannotLayOutPdf));
    EXPECT_TRUE(pdf.error().message().contains(QStringLiteral("Endless x")))
        << pdf.error().message().toStdString();
    EXPECT_EQ(filesIn(folder), QStringList());
}
