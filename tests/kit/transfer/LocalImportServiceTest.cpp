// The CSV import end to end: files in, books in a real store; the counts, the fields, the background
// cover lookup against a stand-in web site, rows left out with their notes, and files that must be
// refused before anything is written.

#include "kit/transfer/LocalImportService.h"
#include "GoodreadsFixtures.h"
#include "HeldSite.h"
#include "MockLocalBookRepository.h"
#include "TestPrinters.h"
#include "TransferTestSupport.h"
#include "kit/persistence/PersistenceTestSupport.h"
#include "kit/transfer/CsvImportFile.h"
#include "kit/transfer/ImportBookReader.h"
#include "kit/transfer/LocalImportServiceError.h"
#include "kit/transfer/SampleCsv.h"
#include "platform/core/Clock.h"
#include "platform/core/UserDefaults.h"
#include "support/StubHttpServer.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QSet>
#include <QThread>
#include <QUuid>
#include <condition_variable>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <mutex>
#include <set>
#include <thread>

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
        service = makeService();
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

    // A service over the fixture's library that looks covers up on the stand-in site (or at the given
    // address), and counts the cover passes that ended.
    std::shared_ptr<LocalImportService>
    makeService(CoverLookupLimits limits = CoverLookupLimits(), std::optional<QUrl> site = std::nullopt,
                std::shared_ptr<platform::UserDefaults> pendingCovers = nullptr,
                std::shared_ptr<RemoteBookRepository> remote = nullptr) {
        CoverLookupSettings settings;
        settings.webAddress = site.value_or(QUrl(server.baseAddress()));
        settings.contentAddress = QUrl(server.baseAddress());
        if (!remote)
            remote = catalogue();
        auto made = std::make_shared<LocalImportService>(library.books, std::move(remote), nullptr,
                                                         std::make_shared<platform::UrlSession>(), settings,
                                                         limits, std::move(pendingCovers));
        // The log outlives the fixture: a pass may end while the fixture is being torn down.
        made->coverPass()->setFinished([log = passes](ImportCoverPass::Summary summary) {
            std::lock_guard lock(log->mutex);
            log->summaries.push_back(summary);
        });
        return made;
    }

    // The number of cover passes that have ended, without waiting.
    std::size_t passesEnded() const {
        std::lock_guard lock(passes->mutex);
        return passes->summaries.size();
    }

    // Waits until this many cover passes have ended; the last one's summary.
    std::optional<ImportCoverPass::Summary> waitForPasses(std::size_t count) {
        const bool ended = testsupport::waitUntil(
            [&] {
                std::lock_guard lock(passes->mutex);
                return passes->summaries.size() >= count;
            },
            testsupport::patience);
        std::lock_guard lock(passes->mutex);
        if (!ended) {
            ADD_FAILURE() << "the cover pass never ended";
            return std::nullopt;
        }
        return passes->summaries.back();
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

    // Requests per target, answered or not.
    QHash<QByteArray, int> askedCounts() const {
        QHash<QByteArray, int> counts;
        for (const auto& request : server.requests())
            ++counts[request.target];
        return counts;
    }

    StubHttpServer server;
    TransferLibrary library;
    std::shared_ptr<LocalImportService> service;
    struct PassLog {
        std::mutex mutex;
        std::vector<ImportCoverPass::Summary> summaries;
    };
    std::shared_ptr<PassLog> passes = std::make_shared<PassLog>();
};

// A file of books that each have an ISBN-13 (9780000000001 and on) and no cover.
QByteArray booksWithIsbns(int count, int first = 1) {
    QByteArray file = "Title,ISBN13\n";
    for (int i = first; i < first + count; ++i)
        file +=
            "Book " + QByteArray::number(i) + ",978" + QByteArray::number(10000000000LL + i).mid(1) + "\n";
    return file;
}

} // namespace

TEST_F(LocalImportServiceTest, GoodreadsFileCountsFieldsAndCoverLookup) {
    const QString file = goodreadsHeader24 + u'\n' + goodreadsRows24 +
                         QStringLiteral("\n13,,Nobody,\"Nobody, A\",,,,0,0,,,,,,,,,,to-read,,,,0,0\n");
    const auto response = importFile(file.toUtf8());
    ASSERT_TRUE(response) << response.error().description().toStdString();
    EXPECT_EQ(*response, (ImportResponse{3, 2, 1}));
    ASSERT_TRUE(waitForPasses(1));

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
    ASSERT_TRUE(waitForPasses(1));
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
    // The cover pass that the import hands its books to ends too, asking for nothing.
    auto passEnded = std::make_shared<std::atomic<bool>>(false);
    service->coverPass()->setFinished([passEnded](ImportCoverPass::Summary summary) {
        EXPECT_EQ(summary.asked, 0);
        *passEnded = true;
    });
    const auto response = await<ImportResponse>([&](auto completion) {
        service->csvImport("title,isbn\nA,9780000000001\nB,\n", mapping, completion);
        service.reset();
    });
    ASSERT_TRUE(response);
    EXPECT_EQ(*response, (ImportResponse{2, 2, 0}));
    EXPECT_TRUE(testsupport::waitUntil([&] { return passEnded->load(); }));
}

TEST_F(LocalImportServiceTest, TheImportEndsBeforeAnyCoverPageIsAnsweredAndTheAnswersKeepLaterChanges) {
    // The site holds every page back until the test lets it answer.
    HeldSite held(server);
    auto openGate = [&] { held.open(); };

    const auto response = importFile("Title,ISBN13\nEdited,9780000000001\nCovered,9780000000002\n"
                                     "Untouched,9780000000003\n");
    ASSERT_TRUE(response) << response.error().description().toStdString();
    EXPECT_EQ(*response, (ImportResponse{3, 3, 0}));
    QList<Book> books = library.all();
    ASSERT_EQ(books.size(), 3);
    for (const Book& book : books)
        EXPECT_EQ(book.thumbnailRemoteImageUrl, std::nullopt) << book.title->toStdString();

    // Meanwhile the user renames one book and gives another a cover of their own.
    Book edited = *find(books, QStringLiteral("Edited"));
    edited.title = QStringLiteral("Edited by hand");
    ASSERT_TRUE(await<bool>([&](auto completion) { library.books->update(edited, completion); }));
    Book covered = *find(books, QStringLiteral("Covered"));
    covered.thumbnailRemoteImageUrl = QStringLiteral("https://example.org/mine.jpg");
    ASSERT_TRUE(await<bool>([&](auto completion) { library.books->update(covered, completion); }));

    openGate();
    const auto pass = waitForPasses(1);
    ASSERT_TRUE(pass);
    EXPECT_EQ(pass->stored, 2);
    EXPECT_FALSE(pass->stoppedEarly);

    books = library.all();
    ASSERT_EQ(books.size(), 3);
    const Book* renamed = find(books, QStringLiteral("Edited by hand"));
    ASSERT_NE(renamed, nullptr);
    EXPECT_EQ(renamed->thumbnailRemoteImageUrl, coverAddress(QStringLiteral("V9780000000001")));
    EXPECT_EQ(renamed->googleId, QStringLiteral("V9780000000001"));
    const Book* own = find(books, QStringLiteral("Covered"));
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->thumbnailRemoteImageUrl, QStringLiteral("https://example.org/mine.jpg"));
    EXPECT_EQ(own->googleId, std::nullopt);
    EXPECT_EQ(find(books, QStringLiteral("Untouched"))->thumbnailRemoteImageUrl,
              coverAddress(QStringLiteral("V9780000000003")));
}

TEST_F(LocalImportServiceTest, TheCoverPassAsksEachPageOnceAndStopsWhenTheSiteFails) {
    const int bookCount = 12;
    CoverLookupLimits limits;
    limits.maximumDownloads = 3;
    auto answer = [this](const testsupport::StubRequest& request) {
        return StubResponse::bytes(bookPage(server.baseAddress(), volumeFor(request.query)), "text/html");
    };
    struct Case {
        const char* name;
        std::function<StubResponse(const testsupport::StubRequest&)> site;
        bool unreachable;
        qsizetype stored;
        qsizetype notReached;
        bool stoppedEarly;
        // The pages asked for lie in this range (the requests under way when the pass stops end first).
        int fewestAsked;
        int mostAsked;
        // Requests per page: the network layer sends a request again, once, when the site drops the
        // connection without a word.
        int perPage = 1;
    };
    const std::vector<Case> cases = {
        {"answers", answer, false, bookCount, 0, false, bookCount, bookCount},
        {"slow answers",
         [&](const testsupport::StubRequest& request) {
             StubResponse response = answer(request);
             response.delay = std::chrono::milliseconds(50);
             return response;
         },
         false, bookCount, 0, false, bookCount, bookCount},
        {"a page without a cover and one refused among answers",
         [&](const testsupport::StubRequest& request) {
             if (request.query.endsWith("0000000004"))
                 return StubResponse::text(404, "not found");
             if (request.query.endsWith("0000000005"))
                 return StubResponse::text(503, "busy");
             return answer(request);
         },
         false, bookCount - 2, 1, false, bookCount, bookCount},
        {"refusals in a row",
         [](const testsupport::StubRequest&) { return StubResponse::text(429, "slow down"); }, false, 0,
         bookCount, true, ImportCoverPass::maximumRefusalsInRow,
         ImportCoverPass::maximumRefusalsInRow + limits.maximumDownloads - 1},
        {"connections dropped",
         [](const testsupport::StubRequest&) {
             StubResponse response;
             response.dropConnection = true;
             return response;
         },
         false, 0, bookCount, true, 1, limits.maximumDownloads, 2},
        {"connection refused", answer, true, 0, bookCount, true, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        library = TransferLibrary::open();
        server.clearRequests();
        server.route("/books", c.site);
        {
            std::lock_guard lock(passes->mutex);
            passes->summaries.clear();
        }
        service = makeService(
            limits, c.unreachable ? std::optional(QUrl(QStringLiteral("http://127.0.0.1:1"))) : std::nullopt);
        const auto response = importFile(booksWithIsbns(bookCount));
        ASSERT_TRUE(response);
        EXPECT_EQ(*response, (ImportResponse{bookCount, bookCount, 0}));
        const auto pass = waitForPasses(1);
        ASSERT_TRUE(pass);
        EXPECT_EQ(pass->stored, c.stored);
        EXPECT_EQ(pass->notReached, c.notReached);
        EXPECT_EQ(pass->stoppedEarly, c.stoppedEarly);
        const QHash<QByteArray, int> asked = askedCounts();
        EXPECT_GE(asked.size(), c.fewestAsked);
        EXPECT_LE(asked.size(), c.mostAsked);
        if (c.unreachable) {
            EXPECT_GE(pass->asked, 1);
            EXPECT_LE(pass->asked, limits.maximumDownloads);
        } else if (c.stoppedEarly) {
            // The downloads under way when the pass stops may fail without reaching the site (a dropped
            // connection takes the requests queued on it along): the site saw at most what was asked.
            EXPECT_GE(pass->asked, asked.size());
            EXPECT_LE(pass->asked, c.mostAsked);
        } else {
            EXPECT_EQ(pass->asked, asked.size());
        }
        for (auto it = asked.cbegin(); it != asked.cend(); ++it)
            EXPECT_LE(it.value(), c.perPage) << it.key().toStdString();

        const QList<Book> books = library.all();
        ASSERT_EQ(books.size(), bookCount);
        qsizetype covered = 0;
        for (const Book& book : books) {
            if (!book.thumbnailRemoteImageUrl)
                continue;
            ++covered;
            EXPECT_EQ(book.thumbnailRemoteImageUrl, coverAddress(QStringLiteral("V") + book.id));
            EXPECT_EQ(book.googleId, QStringLiteral("V") + book.id);
        }
        EXPECT_EQ(covered, c.stored);
    }
}

// With preferences, a pass that has ended lets go of the books it left (they are read again from the
// preferences by the next pass); without, it keeps them in memory.
TEST_F(LocalImportServiceTest, BooksThePassDidNotReachAreLookedUpAtTheNextImport) {
    for (const bool withPreferences : {false, true}) {
        SCOPED_TRACE(withPreferences ? "with preferences" : "without preferences");
        library = TransferLibrary::open();
        {
            std::lock_guard lock(passes->mutex);
            passes->summaries.clear();
        }
        const QString preferencesFile = testsupport::makeTempDir() + QStringLiteral("/shelvara.json");
        CoverLookupLimits limits;
        limits.maximumDownloads = 2;
        service = makeService(limits, std::nullopt,
                              withPreferences ? std::make_shared<platform::UserDefaults>(preferencesFile)
                                              : nullptr);
        // The site is down for the first import, and answers for the second.
        server.route("/books", [](const testsupport::StubRequest&) {
            StubResponse response;
            response.dropConnection = true;
            return response;
        });
        ASSERT_TRUE(importFile(booksWithIsbns(6)));
        const auto first = waitForPasses(1);
        ASSERT_TRUE(first);
        EXPECT_TRUE(first->stoppedEarly);
        EXPECT_EQ(first->notReached, 6);

        server.route("/books", [this](const testsupport::StubRequest& request) {
            return StubResponse::bytes(bookPage(server.baseAddress(), volumeFor(request.query)), "text/html");
        });
        server.clearRequests();
        ASSERT_TRUE(importFile(booksWithIsbns(2, 7)));
        const auto second = waitForPasses(2);
        ASSERT_TRUE(second);
        EXPECT_EQ(second->stored, 8);
        EXPECT_EQ(second->notReached, 0);
        EXPECT_EQ(server.requestCount(), 8);
        const QHash<QByteArray, int> asked = askedCounts();
        for (auto it = asked.cbegin(); it != asked.cend(); ++it)
            EXPECT_EQ(it.value(), 1) << it.key().toStdString();
        const QList<Book> books = library.all();
        ASSERT_EQ(books.size(), 8);
        for (const Book& book : books)
            EXPECT_EQ(book.thumbnailRemoteImageUrl, coverAddress(QStringLiteral("V") + book.id));
        if (withPreferences) {
            const auto left = platform::UserDefaults(preferencesFile).object(ImportCoverPass::pendingKey);
            EXPECT_TRUE(!left || left->toList().isEmpty());
        }

        // A third import of books that all have their cover asks for nothing.
        server.clearRequests();
        ASSERT_TRUE(importFile(booksWithIsbns(8)));
        ASSERT_TRUE(waitForPasses(3));
        EXPECT_EQ(server.requestCount(), 0);
        EXPECT_EQ(library.all().size(), 8);
    }
}

TEST_F(LocalImportServiceTest, QuittingDuringThePassLosesNothingStored) {
    CoverLookupLimits limits;
    limits.maximumDownloads = 2;
    service = makeService(limits);
    server.route("/books", [this](const testsupport::StubRequest& request) {
        StubResponse response =
            StubResponse::bytes(bookPage(server.baseAddress(), volumeFor(request.query)), "text/html");
        response.delay = std::chrono::milliseconds(100);
        return response;
    });
    ASSERT_TRUE(importFile(booksWithIsbns(10)));
    ASSERT_TRUE(server.waitForRequests(1));
    // The program ends: the service goes, with the pass under way. The pass has ended when it is gone:
    // nothing it started still runs.
    service.reset();
    EXPECT_EQ(passesEnded(), 1u);
    const auto pass = waitForPasses(1);
    ASSERT_TRUE(pass);
    EXPECT_TRUE(pass->stoppedEarly);
    EXPECT_LE(server.requestCount(), 2 * limits.maximumDownloads);
    EXPECT_EQ(pass->stored + pass->notReached, 10);

    const QList<Book> books = library.all();
    ASSERT_EQ(books.size(), 10);
    qsizetype covered = 0;
    for (const Book& book : books) {
        if (book.thumbnailRemoteImageUrl) {
            ++covered;
            EXPECT_EQ(book.thumbnailRemoteImageUrl, coverAddress(QStringLiteral("V") + book.id));
        }
    }
    EXPECT_EQ(covered, pass->stored);
}

TEST_F(LocalImportServiceTest, BooksLeftByAQuitOrACrashAreLookedUpByTheNextRunOfTheProgram) {
    // The site holds every page back until the test lets it answer.
    HeldSite held(server);
    auto openGate = [&] { held.open(); };
    const QString preferencesFile = testsupport::makeTempDir() + QStringLiteral("/shelvara.json");
    auto pendingIn = [&] {
        // As the next run of the program reads them.
        const auto stored = platform::UserDefaults(preferencesFile).object(ImportCoverPass::pendingKey);
        QStringList ids = stored ? stored->toStringList() : QStringList();
        ids.sort();
        return ids;
    };
    CoverLookupLimits limits;
    limits.maximumDownloads = 2;
    service = makeService(limits, std::nullopt, std::make_shared<platform::UserDefaults>(preferencesFile));

    ASSERT_TRUE(importFile(booksWithIsbns(10)));
    QStringList imported;
    for (const Book& book : library.all())
        imported.append(book.id);
    imported.sort();
    ASSERT_EQ(imported.size(), 10);
    // Stored with the books: a crash now leaves every one of them to the next run.
    EXPECT_EQ(pendingIn(), imported);
    // The pass asks for two pages at once (the site takes them in one at a time).
    ASSERT_TRUE(server.waitForRequests(1));

    // The program ends with two pages asked for and not answered: the quit does not wait for them, and
    // their books stay pending with the others.
    service.reset();
    EXPECT_EQ(passesEnded(), 1u);
    const auto first = waitForPasses(1);
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->stoppedEarly);
    EXPECT_EQ(first->stored, 0);
    EXPECT_EQ(first->notReached, 10);
    EXPECT_EQ(pendingIn(), imported);
    // The site answers the pages it held back; nobody waits for them any more.
    openGate();

    // The next run: a new store service and repository, preferences read from the file, and an import of
    // two more books. Its pass looks up those and the ten the first run left, each page once.
    library = library.reopened();
    server.clearRequests();
    service = makeService(limits, std::nullopt, std::make_shared<platform::UserDefaults>(preferencesFile));
    ASSERT_TRUE(importFile(booksWithIsbns(2, 11)));
    const auto second = waitForPasses(2);
    ASSERT_TRUE(second);
    EXPECT_FALSE(second->stoppedEarly);
    EXPECT_EQ(second->stored, 12);
    EXPECT_EQ(second->notReached, 0);
    const QHash<QByteArray, int> secondAsked = askedCounts();
    EXPECT_EQ(secondAsked.size(), 12);
    for (auto it = secondAsked.cbegin(); it != secondAsked.cend(); ++it)
        EXPECT_EQ(it.value(), 1) << it.key().toStdString();
    const QList<Book> books = library.all();
    ASSERT_EQ(books.size(), 12);
    for (const Book& book : books)
        EXPECT_EQ(book.thumbnailRemoteImageUrl, coverAddress(QStringLiteral("V") + book.id))
            << book.title->toStdString();
    EXPECT_EQ(pendingIn(), QStringList());

    // A third run finds nothing left to look up.
    server.clearRequests();
    service = makeService(limits, std::nullopt, std::make_shared<platform::UserDefaults>(preferencesFile));
    ASSERT_TRUE(importFile(booksWithIsbns(12)));
    ASSERT_TRUE(waitForPasses(3));
    EXPECT_EQ(server.requestCount(), 0);
    EXPECT_EQ(library.all().size(), 12);
}

TEST_F(LocalImportServiceTest, CutFilesAndBadCells) {
    QByteArray longCell = "title,author\nA,x\nB,";
    longCell.append(QByteArray(CsvImportFile::maximumRecordLength + 10, 'y'));
    struct Case {
        const char* name;
        QByteArray bytes;
        // Counts, and the texts the notes hold (none: no note); or, for a refused file, the texts of the
        // error.
        std::optional<ImportResponse> counts;
        QStringList texts;
        QStringList titles;
    };
    const std::vector<Case> cases = {
        {"cut inside a quoted cell",
         "title,author\nA,x\nB,\"Cut sh",
         ImportResponse{2, 1, 1},
         {"row 2 (line 3 of the file)", "cut off"},
         {"A"}},
        {"cut inside a quoted cell over lines",
         "title,description\nA,x\nB,\"first line\nsecond",
         ImportResponse{2, 1, 1},
         {"row 2 (line 3 of the file)"},
         {"A"}},
        {"cut in the only row", "title\n\"When", ImportResponse{1, 0, 1}, {"row 1 (line 2 of the file)"}, {}},
        {"cut after a separator", "title,author\nA,x\nB,", ImportResponse{2, 2, 0}, {}, {"A", "B"}},
        {"cut inside an unquoted cell", "title,author\nA,x\nB,Aut", ImportResponse{2, 2, 0}, {}, {"A", "B"}},
        {"rows over lines, with carriage returns and blank lines between",
         "title,description\r\nA,\"x\r\ny\"\r\n\r\n\"B\nb\",z\r\n  \r\nC,\"p\nq\"\r\n",
         ImportResponse{3, 3, 0},
         {},
         {"A", "B\nb", "C"}},
        {"complete, ending in a quoted cell",
         "title,author\nA,\"x, y\"\r\n\n",
         ImportResponse{1, 1, 0},
         {},
         {"A"}},
        {"NUL in a cell",
         QByteArray("title,author\nA,x\nB\0b,y\n\nC,z\n", 28),
         ImportResponse{3, 2, 1},
         {"row 2 (line 3 of the file)", "NUL"},
         {"A", "C"}},
        {"NUL after a row over lines",
         QByteArray("title,description\nA,\"two\nlines\"\nB,\0\n", 36),
         ImportResponse{2, 1, 1},
         {"row 2 (line 4 of the file)", "NUL"},
         {"A"}},
        {"NUL and a cut",
         QByteArray("title,author\nA,\0\nB,x\nC,\"y", 25),
         ImportResponse{3, 1, 2},
         {"row 1 (line 2 of the file)", "row 3 (line 4 of the file)"},
         {"B"}},
        {"NUL in the header",
         QByteArray("ti\0tle,author\nA,x\n", 18),
         std::nullopt,
         {"header line", "NUL"},
         {}},
        {"a cell too long", longCell, std::nullopt, {"too long", "row 2 (line 3 of the file)", "1 MiB"}, {}},
        {"an open quote swallowing the file",
         "title,author\nA,x\n\"B," + QByteArray(CsvImportFile::maximumRecordLength + 10, 'y'),
         std::nullopt,
         {"row 2 (line 3 of the file)", "1 MiB", "never closed"},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        library = TransferLibrary::open();
        service = makeService();
        ImportHeaders mapping;
        mapping.title = QStringLiteral("title");
        const auto response =
            await<ImportResponse>([&](auto completion) { service->csvImport(c.bytes, mapping, completion); });
        if (!c.counts) {
            ASSERT_FALSE(response);
            EXPECT_TRUE(response.error().is(LocalImportServiceError::notCsvFile));
            const auto headers = service->csvHeaders(c.bytes);
            ASSERT_FALSE(headers);
            for (const QString& text : c.texts) {
                EXPECT_TRUE(response.error().message().contains(text))
                    << response.error().message().toStdString();
                EXPECT_TRUE(headers.error().message().contains(text))
                    << headers.error().message().toStdString();
            }
            EXPECT_TRUE(library.all().isEmpty());
            continue;
        }
        ASSERT_TRUE(response) << response.error().description().toStdString();
        EXPECT_EQ(response->total, c.counts->total);
        EXPECT_EQ(response->success, c.counts->success);
        EXPECT_EQ(response->failure, c.counts->failure);
        const QString notes = response->notes.join(u'\n');
        EXPECT_EQ(response->notes.isEmpty(), c.texts.isEmpty()) << notes.toStdString();
        for (const QString& text : c.texts)
            EXPECT_TRUE(notes.contains(text, Qt::CaseInsensitive)) << notes.toStdString();
        QStringList titles;
        for (const Book& book : library.all())
            titles.append(book.title.value_or(QString()));
        EXPECT_EQ(titles, c.titles);
        // A file whose only fault is in its rows shows its column names.
        EXPECT_TRUE(service->csvHeaders(c.bytes));
    }
}

TEST_F(LocalImportServiceTest, ImportingTheSameGoodreadsFileAgainAddsNoBook) {
    // The site is unreachable: the covers play no part here.
    service = makeService(CoverLookupLimits(), QUrl(QStringLiteral("http://127.0.0.1:1")));
    QFile sample(QStringLiteral(SHELVARA_GOODREADS_SAMPLE));
    if (!sample.exists())
        GTEST_SKIP() << "the shared Goodreads export is not beside the checkout: "
                     << SHELVARA_GOODREADS_SAMPLE;
    ASSERT_TRUE(sample.open(QIODevice::ReadOnly)) << SHELVARA_GOODREADS_SAMPLE;
    const QByteArray file = sample.readAll();

    const auto first = importFile(file);
    ASSERT_TRUE(first) << first.error().description().toStdString();
    const QList<Book> once = library.all();
    EXPECT_EQ(first->success, once.size());
    qsizetype withoutIsbn = 0;
    for (const Book& book : once)
        withoutIsbn += ImportBookReader::lookupIsbn(book) ? 0 : 1;
    EXPECT_GT(withoutIsbn, 0); // the sample has rows without an ISBN, matched by their Goodreads id

    const auto second = importFile(file);
    ASSERT_TRUE(second) << second.error().description().toStdString();
    EXPECT_EQ(second->total, first->total);
    EXPECT_EQ(second->success, first->success);
    EXPECT_EQ(library.all().size(), once.size());

    // A row without an ISBN updates the stored book of its Goodreads id.
    const QString edited = goodreadsHeader24 + u'\n' +
                           goodreadsRows24.section(u'\n', 1, 1)
                               .replace(QStringLiteral("The Left Hand of Darkness"),
                                        QStringLiteral("The Left Hand of Darkness (again)"));
    ASSERT_TRUE(importFile(goodreadsHeader24.toUtf8() + '\n' + goodreadsRows24.toUtf8()));
    const qsizetype before = library.all().size();
    ASSERT_TRUE(importFile(edited.toUtf8()));
    const QList<Book> after = library.all();
    EXPECT_EQ(after.size(), before);
    EXPECT_EQ(find(after, QStringLiteral("The Left Hand of Darkness")), nullptr);
    ASSERT_NE(find(after, QStringLiteral("The Left Hand of Darkness (again)")), nullptr);
    EXPECT_EQ(find(after, QStringLiteral("The Left Hand of Darkness (again)"))->goodreadsId,
              QStringLiteral("12"));
}

TEST_F(LocalImportServiceTest, RowsOfOneBookKeepTheLastRowsValuesWhateverWorkerReadThem) {
    service = makeService(CoverLookupLimits(), QUrl(QStringLiteral("http://127.0.0.1:1")));
    // Five books, each on many rows read by different workers: the book has what its last row says.
    constexpr int rows = 600;
    constexpr int books = 5;
    QByteArray file = "Title,ISBN13\n";
    for (int i = 0; i < rows; ++i)
        file += "Row " + QByteArray::number(i) + ",978000000000" + QByteArray::number(i % books) + "\n";
    const auto response = importFile(file);
    ASSERT_TRUE(response) << response.error().description().toStdString();
    EXPECT_EQ(*response, (ImportResponse{rows, rows, 0}));
    QStringList titles;
    for (const Book& book : library.all())
        titles.append(book.title.value_or(QString()));
    titles.sort();
    EXPECT_EQ(titles,
              (QStringList{u"Row 595"_qs, u"Row 596"_qs, u"Row 597"_qs, u"Row 598"_qs, u"Row 599"_qs}));
}

namespace {

// The catalogue, telling apart the threads that read the import's rows: each row's book is given its cover
// address on the thread that read it. The first of them waits there (once, for half the tests' patience at
// most, so that the wait for the import still sees it end) until another one comes, so that a machine too
// busy to start a second worker before the first has read every row still shows the second.
class RowReaders : public RemoteBookRepository {
public:
    explicit RowReaders(std::size_t awaited) : m_awaited(awaited) {}

    void searchByIsbn(const QString& isbn, bool addLocalInfo, Completion completion) override {
        m_catalogue->searchByIsbn(isbn, addLocalInfo, std::move(completion));
    }
    void searchByName(const QString& name, bool addLocalInfo, Completion completion) override {
        m_catalogue->searchByName(name, addLocalInfo, std::move(completion));
    }
    void searchByTitle(const std::optional<QString>& title, const std::optional<QString>& authors,
                       const std::optional<QString>& language, bool addLocalInfo,
                       Completion completion) override {
        m_catalogue->searchByTitle(title, authors, language, addLocalInfo, std::move(completion));
    }
    std::optional<QString> thumbnailRemoteImageUrl(const Book& book) const override {
        {
            std::unique_lock lock(m_mutex);
            m_threads.insert(std::this_thread::get_id());
            m_arrived.notify_all();
            const auto enough = [this] { return m_threads.size() >= m_awaited; };
            if (!enough() && !m_waited)
                m_waited = !m_arrived.wait_for(lock, testsupport::patience / 2, enough);
        }
        return m_catalogue->thumbnailRemoteImageUrl(book);
    }

    std::size_t threads() const {
        std::lock_guard lock(m_mutex);
        return m_threads.size();
    }

private:
    const std::shared_ptr<GoogleBooksBookRepository> m_catalogue = catalogue();
    const std::size_t m_awaited;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_arrived;
    mutable std::set<std::thread::id> m_threads;
    // Whether a thread waited in vain for another.
    mutable bool m_waited = false;
};

} // namespace

// The threads of this process that have run since the snapshot was taken, by the kernel's count of their
// turns on a processor (a thread started since counts as run).
QHash<QString, qint64> threadTurns() {
    QHash<QString, qint64> turns;
    for (const QString& thread : QDir(u"/proc/self/task"_qs).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile schedule(u"/proc/self/task/%1/schedstat"_qs.arg(thread));
        if (schedule.open(QIODevice::ReadOnly))
            turns.insert(thread, schedule.readAll().trimmed().split(' ').value(2).toLongLong());
    }
    return turns;
}

TEST_F(LocalImportServiceTest, AFileOfManyRowsIsReadByAWorkerPerProcessor) {
    // Read by more than one worker where there is more than one processor (two on a machine of two), and
    // never by more workers than there are processors.
    const int processors = std::max(1, QThread::idealThreadCount());
    const auto readers = std::make_shared<RowReaders>(std::min(processors, 2));
    service = makeService(CoverLookupLimits(), QUrl(QStringLiteral("http://127.0.0.1:1")), nullptr, readers);
    // Hundreds of runs of rows: queued as a task each, they had the pool start a thread for each, and
    // the C library a heap for each thread, whose free pages no return reached after the import.
    constexpr int rows = 12000;
    const QByteArray file = transfertest::sampleBooksCsv(rows);
    ASSERT_FALSE(file.isEmpty());
    const QHash<QString, qint64> before = threadTurns();
    if (before.isEmpty())
        GTEST_SKIP() << "the kernel does not tell the threads' turns (no /proc/self/task/*/schedstat)";
    const auto response = importFile(file);
    ASSERT_TRUE(response) << response.error().description().toStdString();
    EXPECT_EQ(response->success, rows);
    int ran = 0;
    const QHash<QString, qint64> after = threadTurns();
    for (auto it = after.begin(); it != after.end(); ++it)
        ran += it.value() != before.value(it.key(), -1) ? 1 : 0;
    // The workers, and the few threads of the store, the import's other steps and the test.
    EXPECT_LE(ran, processors + 12) << ran << " threads ran during the import";
    EXPECT_GE(readers->threads(), std::size_t(std::min(processors, 2)))
        << "the rows were read on one thread, with " << processors << " processors";
    EXPECT_LE(readers->threads(), std::size_t(processors))
        << "the rows were read on " << readers->threads() << " threads, with " << processors << " processors";
}

TEST_F(LocalImportServiceTest, GoodreadsIdsMatchOnlyBooksStoredBeforeTheImport) {
    service = makeService(CoverLookupLimits(), QUrl(QStringLiteral("http://127.0.0.1:1")));
    // Rows without an ISBN, more than a batch of the store's bulk insert; the last rows repeat the
    // Goodreads ids of the first ones, whose books a batch stored before the repeats are written.
    constexpr int unique = 2600;
    constexpr int repeated = 300;
    const QString row = goodreadsRows24.section(u'\n', 1, 1);
    QString text = goodreadsHeader24;
    for (int i = 0; i < unique + repeated; ++i) {
        const int id = 1000 + (i < unique ? i : i - unique);
        text += u'\n' + QString(row).replace(QStringLiteral("12,The Left Hand of Darkness,"),
                                             QStringLiteral("%1,Book %2,").arg(id).arg(i));
    }
    const QByteArray file = text.toUtf8();

    // Rows of one file stay apart, as they always did: each row adds a book.
    const auto first = importFile(file);
    ASSERT_TRUE(first) << first.error().description().toStdString();
    EXPECT_EQ(*first, (ImportResponse{unique + repeated, unique + repeated, 0}));
    EXPECT_EQ(library.all().size(), unique + repeated);

    // Again: every row finds a stored book of its Goodreads id, whichever part it is in.
    const auto second = importFile(file);
    ASSERT_TRUE(second) << second.error().description().toStdString();
    EXPECT_EQ(*second, (ImportResponse{unique + repeated, unique + repeated, 0}));
    EXPECT_EQ(library.all().size(), unique + repeated);
}

// Damage done to the library after a clean end, which no statement has met yet: the import finds it before
// it stores a book (the whole file is checked first, as it has not passed a check today), fails, and leaves
// the file as it was. A damage met by the open itself refuses the library before any import.
TEST_F(LocalImportServiceTest, AnImportStoresNothingIntoADamagedLibrary) {
    // The libraries of the tests that follow are made where the fixture's points.
    struct PutBack {
        QByteArray container = qgetenv("SHELVARA_GROUP_CONTAINER");
        ~PutBack() { qputenv("SHELVARA_GROUP_CONTAINER", container); }
    } putBack;
    for (const persistencetest::DamageKind& kind : persistencetest::damageKinds()) {
        SCOPED_TRACE(kind.label);
        TransferLibrary damaged;
        damaged.folder = testsupport::makeTempDir() + QStringLiteral("/group");
        persistencetest::copyLibraryToDamage(damaged.folder);
        const QString path = damaged.folder + QStringLiteral("/library.sqlite");
        kind.make(path);
        const QByteArray before = persistencetest::fileDigest(path);
        {
            qputenv("SHELVARA_GROUP_CONTAINER", damaged.folder.toUtf8());
            const platform::VoidResult opened = std::make_shared<DataPersistorService>()->openStore();
            // A damage that no ordinary read meets leaves the open to succeed, and the import to find it.
            ASSERT_TRUE(opened || kind.aChangeOfTheBookMeetsIt) << opened.error().message().toStdString();
            if (!opened) {
                EXPECT_TRUE(opened.error().is(DataPersistorServiceError::storeDamaged))
                    << opened.error().message().toStdString();
                EXPECT_EQ(persistencetest::fileDigest(path), before);
                continue;
            }
        }
        library = damaged.reopened();
        service = makeService();
        const auto response = importFile("title,author\nA new book,Someone\nAnother,Someone else\n");
        ASSERT_FALSE(response);
        EXPECT_TRUE(response.error().message().contains(QStringLiteral("is damaged")))
            << response.error().message().toStdString();
        service->shutDown();
        service.reset();
        library = TransferLibrary();
        EXPECT_EQ(persistencetest::fileDigest(path), before);
    }
}
