// The CSV import end to end: files in, books in a real store; the counts, the fields, the cover lookup
// against a stand-in web site, and files that must be refused before anything is written.

#include "kit/transfer/LocalImportService.h"
#include "GoodreadsFixtures.h"
#include "MockLocalBookRepository.h"
#include "TestPrinters.h"
#include "TransferTestSupport.h"
#include "kit/transfer/LocalImportServiceError.h"
#include "platform/core/Clock.h"
#include "support/StubHttpServer.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QSet>
#include <QThread>
#include <QUuid>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace shelvara;
using namespace transfertest;
using testsupport::StubHttpServer;
using testsupport::StubResponse;

namespace {

const Book* find(const QList<Book>& books, const QString& title) {
    for (const Book& book : books) {
        if (book.title == title)
            return &book;
    }
    return nullptr;
}

QString day(const std::optional<QDateTime>& date) {
    return date ? platform::Clock::day(*date).toString(Qt::ISODate) : QStringLiteral("none");
}

QStringList authorNames(const Book& book) {
    QStringList names;
    for (const Author& author : book.authorList)
        names.append(author.completeNameSurname());
    return names;
}

class LocalImportServiceTest : public testing::Test {
protected:
    void SetUp() override {
        library = TransferLibrary::open();
        CoverLookupSettings settings;
        settings.webAddress = QUrl(server.baseAddress());
        settings.contentAddress = QUrl(server.baseAddress());
        service = std::make_shared<LocalImportService>(library.books, catalogue(), nullptr,
                                                       std::make_shared<platform::UrlSession>(), settings);
        // Book pages for two ISBNs; every other ISBN is unknown to the site.
        server.route("/books", [this](const testsupport::StubRequest& request) {
            if (request.query == "vid=ISBN9780441013593")
                return StubResponse::bytes(bookPage(server.baseAddress(), QStringLiteral("B1hSG45JCX4C")),
                                           "text/html");
            if (request.query == "vid=ISBN044100556X")
                return StubResponse::bytes(bookPage(server.baseAddress(), QStringLiteral("LeftHand_1")),
                                           "text/html");
            return StubResponse::text(404, "not found");
        });
    }

    platform::Result<ImportResponse> importFile(const QByteArray& bytes) {
        const auto headers = service->csvHeaders(bytes);
        const ImportHeaders mapping = headers ? service->fillImportHeaders(*headers) : ImportHeaders();
        return await<ImportResponse>(
            [&](auto completion) { service->csvImport(bytes, mapping, completion); });
    }

    QSet<QByteArray> askedPages() const {
        QSet<QByteArray> targets;
        for (const auto& request : server.requests())
            targets.insert(request.target);
        return targets;
    }

    StubHttpServer server;
    TransferLibrary library;
    std::shared_ptr<LocalImportService> service;
};

} // namespace

TEST_F(LocalImportServiceTest, GoodreadsFileCountsFieldsAndCoverLookup) {
    const QString file = goodreadsHeader24 + u'\n' + goodreadsRows24 +
                         QStringLiteral("\n13,,Nobody,\"Nobody, A\",,,,0,0,,,,,,,,,,to-read,,,,0,0\n");
    const auto response = importFile(file.toUtf8());
    ASSERT_TRUE(response) << response.error().description().toStdString();
    EXPECT_EQ(*response, (ImportResponse{3, 2, 1}));

    // Only the book with an ISBN had its page asked for; the empty ISBN formulas start no lookup.
    EXPECT_EQ(askedPages(), QSet<QByteArray>{"/books?vid=ISBN9780441013593"});

    const QList<Book> books = library.all();
    ASSERT_EQ(books.size(), 2);
    const Book* dune = find(books, QStringLiteral("Dune (Dune, #1)"));
    ASSERT_NE(dune, nullptr);
    EXPECT_EQ(dune->id, QStringLiteral("9780441013593"));
    EXPECT_EQ(dune->isbn10, QStringLiteral("0441013597"));
    EXPECT_EQ(dune->isbn13, QStringLiteral("9780441013593"));
    EXPECT_EQ(dune->googleId, QStringLiteral("B1hSG45JCX4C"));
    EXPECT_EQ(dune->thumbnailRemoteImageUrl, coverAddress(QStringLiteral("B1hSG45JCX4C")));
    EXPECT_EQ(dune->goodreadsId, QStringLiteral("11"));
    EXPECT_EQ(authorNames(*dune), QStringList{QStringLiteral("Frank Herbert")});
    EXPECT_EQ(dune->publisher, QStringLiteral("Ace Books"));
    EXPECT_EQ(dune->pageCount, 604);
    EXPECT_EQ(dune->averageRating, 5.0); // "My Rating" is the first rating column of the file
    EXPECT_EQ(day(dune->releaseDate), QStringLiteral("2005-01-01"));
    EXPECT_EQ(day(dune->endReadingDate), QStringLiteral("2020-01-31"));
    EXPECT_EQ(dune->readStatus, ReadStatus::read);
    EXPECT_EQ(dune->state, BookState::library);

    const Book* leftHand = find(books, QStringLiteral("The Left Hand of Darkness"));
    ASSERT_NE(leftHand, nullptr);
    EXPECT_FALSE(QUuid::fromString(leftHand->id).isNull()) << leftHand->id.toStdString();
    EXPECT_EQ(leftHand->isbn10, std::nullopt);
    EXPECT_EQ(leftHand->isbn13, std::nullopt);
    EXPECT_EQ(leftHand->googleId, std::nullopt);
    EXPECT_EQ(leftHand->thumbnailRemoteImageUrl, std::nullopt);
    EXPECT_EQ(authorNames(*leftHand), QStringList{QStringLiteral("Ursula K. Le Guin")});
    EXPECT_EQ(leftHand->readStatus, ReadStatus::toRead);
}

TEST_F(LocalImportServiceTest, IdentifiersDecideTheIdAndTheCoverLookup) {
    const QByteArray file = "Title,ISBN,ISBN13,Google VolumeID\n"
                            "Hyphens,,978-0-441-01359-3,\n"
                            "Check character,0-441-00556-X,,\n"
                            "With volume,,9780000000002,VOL_123\n"
                            "No digits,,\"=\"\"\"\"\",\n"
                            "Unknown to the site,,9789999999999,\n";
    const auto response = importFile(file);
    ASSERT_TRUE(response) << response.error().description().toStdString();
    EXPECT_EQ(*response, (ImportResponse{5, 5, 0}));
    EXPECT_EQ(askedPages(), (QSet<QByteArray>{"/books?vid=ISBN9780441013593", "/books?vid=ISBN044100556X",
                                              "/books?vid=ISBN9789999999999"}));

    const QList<Book> books = library.all();
    struct Expected {
        QString title;
        std::optional<QString> id; // nullopt: a new UUID
        std::optional<QString> googleId;
        std::optional<QString> cover;
    };
    const std::vector<Expected> expected = {
        {"Hyphens", "9780441013593", "B1hSG45JCX4C", coverAddress("B1hSG45JCX4C")},
        {"Check character", "044100556X", "LeftHand_1", coverAddress("LeftHand_1")},
        {"With volume", "9780000000002", "VOL_123", coverAddress("VOL_123")},
        {"No digits", std::nullopt, std::nullopt, std::nullopt},
        {"Unknown to the site", "9789999999999", std::nullopt, std::nullopt},
    };
    for (const Expected& e : expected) {
        const Book* book = find(books, e.title);
        ASSERT_NE(book, nullptr) << e.title.toStdString();
        if (e.id)
            EXPECT_EQ(book->id, *e.id) << e.title.toStdString();
        else
            EXPECT_FALSE(QUuid::fromString(book->id).isNull()) << e.title.toStdString();
        EXPECT_EQ(book->googleId, e.googleId) << e.title.toStdString();
        EXPECT_EQ(book->thumbnailRemoteImageUrl, e.cover) << e.title.toStdString();
    }
    EXPECT_EQ(find(books, "Check character")->isbn10, QStringLiteral("044100556X"));
}

TEST_F(LocalImportServiceTest, HeaderWithoutRowsStoresNothing) {
    const auto response = importFile("title;author;isbn\n\n  \n");
    ASSERT_TRUE(response);
    EXPECT_EQ(*response, (ImportResponse{0, 0, 0}));
    EXPECT_TRUE(library.all().isEmpty());
}

TEST_F(LocalImportServiceTest, BadFilesAreRefusedAndLeaveTheLibraryAsItWas) {
    Book kept(QStringLiteral("kept-1"), nullptr);
    kept.title = QStringLiteral("Already here");
    kept.state = BookState::library;
    ASSERT_TRUE(await<bool>([&](auto completion) { library.books->insert(kept, true, completion); }));

    QByteArray longLine = "title,author\nA,";
    longLine.append(QByteArray(100 * 1024 * 1024, 'x'));
    struct Case {
        const char* name;
        QByteArray bytes;
        LocalImportServiceError headersError;
    };
    const std::vector<Case> cases = {
        {"not UTF-8", QByteArray("title,author\nCaf\xe9 society,M\xfcller\n"),
         LocalImportServiceError::notCsvFile},
        {"empty", QByteArray(), LocalImportServiceError::noHeaders},
        {"blank lines only", QByteArray(" \t\n\n\t \r\n"), LocalImportServiceError::noHeaders},
        {"binary", QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR,title;x\n", 24),
         LocalImportServiceError::notCsvFile},
        {"a 100 MB line", longLine, LocalImportServiceError::notCsvFile},
        {"an open quote swallowing the file", "title,author\n\"A," + QByteArray(2 * 1024 * 1024, 'y'),
         LocalImportServiceError::notCsvFile},
    };
    for (const Case& c : cases) {
        const auto headers = service->csvHeaders(c.bytes);
        ASSERT_FALSE(headers) << c.name;
        EXPECT_TRUE(headers.error().is(c.headersError))
            << c.name << ": " << headers.error().description().toStdString();

        // Given a mapping anyway (a file changed after its headers were read), the import refuses it too.
        ImportHeaders mapping;
        mapping.title = QStringLiteral("title");
        const auto response =
            await<ImportResponse>([&](auto completion) { service->csvImport(c.bytes, mapping, completion); });
        ASSERT_FALSE(response) << c.name;
        EXPECT_TRUE(response.error().is(LocalImportServiceError::notCsvFile))
            << c.name << ": " << response.error().description().toStdString();

        const QList<Book> books = library.all();
        ASSERT_EQ(books.size(), 1) << c.name;
        EXPECT_EQ(books[0].id, QStringLiteral("kept-1")) << c.name;
        EXPECT_EQ(books[0].title, QStringLiteral("Already here")) << c.name;
    }
    EXPECT_EQ(server.requestCount(), 0);
}

TEST(LocalImportServiceCounts, RowsWithoutTitleAndRepositoryFailuresCountAsFailures) {
    auto repository = std::make_shared<testing::StrictMock<MockLocalBookRepository>>();
    LocalImportService service(repository, nullptr, nullptr, nullptr, CoverLookupSettings());
    ImportHeaders mapping;
    mapping.title = QStringLiteral("title");
    const QByteArray file = "title,other\nOne,1\n,2\n\"\",3\nFour,4\n";

    QList<Book> handedOver;
    EXPECT_CALL(*repository, insert(testing::A<const QList<Book>&>(), testing::_))
        .WillOnce([&](const QList<Book>& books, auto completion) {
            handedOver = books;
            completion(ImportResponse{books.size(), books.size() - 1, 1});
        })
        .WillOnce([](const QList<Book>&, auto completion) {
            completion(platform::fail(CoreDataBookRepositoryError::selfNotFound));
        });

    std::atomic<bool> onGuiThread = true;
    const auto response = await<ImportResponse>([&](auto completion) {
        service.csvImport(file, mapping, [&onGuiThread, completion](platform::Result<ImportResponse> result) {
            onGuiThread = QThread::currentThread() == QCoreApplication::instance()->thread();
            completion(std::move(result));
        });
    });
    ASSERT_TRUE(response);
    // Four rows; the blank title cell makes no book, the cell of two quotes a book with an empty title.
    EXPECT_EQ(*response, (ImportResponse{4, 2, 2}));
    EXPECT_FALSE(onGuiThread);
    QStringList titles;
    for (const Book& book : handedOver)
        titles.append(book.title.value_or(QStringLiteral("<none>")));
    titles.sort();
    EXPECT_EQ(titles, (QStringList{QString(), QStringLiteral("Four"), QStringLiteral("One")}));

    const auto failed =
        await<ImportResponse>([&](auto completion) { service.csvImport(file, mapping, completion); });
    ASSERT_FALSE(failed);
    EXPECT_TRUE(failed.error().is(CoreDataBookRepositoryError::selfNotFound));
}

TEST(LocalImportServiceCounts, AnImportThatStartedEndsEvenIfTheServiceIsReleased) {
    auto repository = std::make_shared<testing::NiceMock<MockLocalBookRepository>>();
    ON_CALL(*repository, insert(testing::A<const QList<Book>&>(), testing::_))
        .WillByDefault([](const QList<Book>& books, auto completion) {
            completion(ImportResponse{books.size(), books.size(), 0});
        });
    auto service =
        std::make_shared<LocalImportService>(repository, nullptr, nullptr, nullptr, CoverLookupSettings());
    ImportHeaders mapping;
    mapping.title = QStringLiteral("title");
    const auto response = await<ImportResponse>([&](auto completion) {
        service->csvImport("title\nA\nB\n", mapping, completion);
        service.reset();
    });
    ASSERT_TRUE(response);
    EXPECT_EQ(*response, (ImportResponse{2, 2, 0}));
}
