// The exports through a real store: the CSV file byte for byte, the PDF read back with poppler, the
// fetch they make, and the errors they pass on.

#include "kit/transfer/LocalExportService.h"
#include "MockLocalBookRepository.h"
#include "TestPrinters.h"
#include "TransferTestSupport.h"
#include "kit/persistence/CDBook.h"
#include "kit/transfer/LocalExportServiceError.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace shelvara;
using namespace transfertest;

namespace {

QByteArray readFile(const QUrl& url) {
    QFile file(url.toLocalFile());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Waits for a completion that arrives on the main queue, running the event loop meanwhile.
platform::Result<QUrl> awaitOnMain(const std::function<void(ExportService::ExportCompletion)>& start,
                                   bool* onMain = nullptr) {
    std::optional<platform::Result<QUrl>> result;
    int calls = 0;
    start([&](platform::Result<QUrl> answer) {
        if (onMain)
            *onMain = QThread::currentThread() == QCoreApplication::instance()->thread();
        if (++calls == 1)
            result = std::move(answer);
    });
    if (!testsupport::waitUntil([&] { return result.has_value(); }, testsupport::patience)) {
        ADD_FAILURE() << "the completion was never called";
        return platform::fail(platform::Error::generic(QStringLiteral("timeout")));
    }
    testsupport::drainMainQueue();
    EXPECT_EQ(calls, 1);
    return *result;
}

QString run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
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
