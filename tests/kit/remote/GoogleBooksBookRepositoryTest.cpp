/*
 * Drives the Google Books repository against the stub server, together with a recording lookup of
 * stored books and, in many tests, a lower repository that takes over. A search asks the volumes
 * address first; when that gives no usable books, the same call goes to the lower repository. ISBN
 * and name searches with local information also fetch details for incomplete books and merge in
 * stored copies, while a title search does neither. The tests read the result through an Answer,
 * then compare it with the server's request log and the calls recorded by the fakes.
 */
#include "kit/remote/GoogleBooksBookRepository.h"
#include "Fixtures.h"
#include "RemoteTestSupport.h"
#include "kit/remote/GoodreadsNetworkBookRepository.h"
#include "support/StubHttpServer.h"
#include "support/TestEnvironment.h"

#include <QThread>
#include <gtest/gtest.h>

using namespace shelvara;
using namespace remotetest;
using namespace std::chrono_literals;
using testsupport::StubHttpServer;
using testsupport::StubResponse;

namespace {

// Serves as the search path; the details path of a volume is this path, a slash and the
// identifier. The two are registered separately, so a route on this one does not answer details
// requests.
constexpr const char* volumes = "/books/v1/volumes";

struct Fixture {
    StubHttpServer server;
    std::shared_ptr<platform::UrlSession> session = std::make_shared<platform::UrlSession>();
    std::shared_ptr<FakeLocalBookLookup> local = std::make_shared<FakeLocalBookLookup>();

    // Repositories made here live as long as the fixture, as the application's do.
    std::shared_ptr<GoogleBooksBookRepository> google(std::shared_ptr<RemoteBookRepository> lower = nullptr,
                                                      QString basePath = {}) {
        // Lets a test start a search on the returned pointer and drop it in the same statement
        // while the search goes on.
        kept.push_back(make(std::move(lower), std::move(basePath)));
        return kept.back();
    }
    // Hands the only reference to the caller, so that a test can release the repository while a
    // search is running. The google method adds the reference that prevents this.
    std::shared_ptr<GoogleBooksBookRepository> make(std::shared_ptr<RemoteBookRepository> lower = nullptr,
                                                    QString basePath = {}) {
        // Tests isNull and not isEmpty: a left-out path is a null QString and selects the stub
        // server, while an empty string passed by a test is used as it stands. The cover address
        // is the stub server in either case.
        return std::make_shared<GoogleBooksBookRepository>(
            std::move(lower), local, nullptr, basePath.isNull() ? server.baseAddress() : basePath,
            server.baseAddress(), QStringLiteral("SECRET-GOOGLE-KEY"), session);
    }
    std::vector<std::shared_ptr<GoogleBooksBookRepository>> kept;
};

// Makes a fake lower repository that succeeds with one book per title and no identifiers. An empty
// list gives a success without books, not a failure.
std::shared_ptr<FakeRemoteBookRepository> lowerAnswering(const QList<QString>& titles) {
    QList<Book> books;
    for (const QString& title : titles) {
        Book book(std::optional<QString>(), nullptr);
        book.title = title;
        books.append(book);
    }
    return std::make_shared<FakeRemoteBookRepository>(books);
}

} // namespace

// Compares raw targets, so the places where the query keeps a bare colon or plus sign count as
// much as the encoded ones. One repository serves all cases, and each must leave exactly one
// request in the log.
TEST(GoogleBooksBookRepository, SendsTheExactSearchRequests) {
    Fixture fixture;
    fixture.server.route(volumes, StubResponse::json(fixtures::googleSearchAnswer));
    const auto repository = fixture.google();

    struct Case {
        const char* name;
        std::function<void(RemoteBookRepository::Completion)> search;
        QByteArray target;
    };
    const std::vector<Case> cases = {
        {"isbn", [&](auto done) { repository->searchByIsbn(QStringLiteral("9780123456786"), false, done); },
         "/books/v1/volumes?q=isbn:9780123456786"},
        {"name", [&](auto done) { repository->searchByName(QStringLiteral("Sea Glass"), false, done); },
         "/books/v1/volumes?q=%22Sea%20Glass%22&maxResults=40&orderBy=relevance"},
        {"title alone, open quote",
         [&](auto done) {
             // The quote after intitle: is closed only when authors follow. The expected target
             // therefore has a single %22 here, and two in the next case.
             repository->searchByTitle(QStringLiteral("Sea Glass"), std::nullopt, QStringLiteral("en"), false,
                                       done);
         },
         "/books/v1/volumes?q=intitle:%22Sea%20Glass&maxResults=40&orderBy=relevance&langRestrict=en"},
        {"title and authors",
         [&](auto done) {
             // The bare + separates the title term from the author term. A missing language leaves
             // out langRestrict altogether.
             repository->searchByTitle(QStringLiteral("Sea Glass"), QStringLiteral("J. Doe"), std::nullopt,
                                       false, done);
         },
         "/books/v1/volumes?q=intitle:%22Sea%20Glass%22+inauthor:J.%20Doe&maxResults=40&orderBy=relevance"},
        {"authors alone, empty language",
         [&](auto done) {
             // An empty title counts as missing, but an empty language does not: the optional
             // holds a value, so langRestrict= is sent with nothing after it.
             repository->searchByTitle(QString(), QStringLiteral("Doe"), QString(), false, done);
         },
         "/books/v1/volumes?q=inauthor:Doe&maxResults=40&orderBy=relevance&langRestrict="},
        {"delimiters in the text stay inside the value",
         [&](auto done) { repository->searchByName(QStringLiteral("Salt & Sea=1+2?#x%"), false, done); },
         "/books/v1/volumes?q=%22Salt%20%26%20Sea%3D1%2B2%3F%23x%25%22&maxResults=40&orderBy=relevance"},
        {"plus in the title is no separator",
         [&](auto done) {
             // Plus signs in the title become %2B, so the one bare + left in the target is the
             // separator before inauthor.
             repository->searchByTitle(QStringLiteral("C++ & You"), QStringLiteral("Ann"), std::nullopt,
                                       false, done);
         },
         "/books/v1/"
         "volumes?q=intitle:%22C%2B%2B%20%26%20You%22+inauthor:Ann&maxResults=40&orderBy=relevance"},
        {"non-ASCII as UTF-8",
         [&](auto done) { repository->searchByName(QStringLiteral("Crème"), false, done); },
         "/books/v1/volumes?q=%22Cr%C3%A8me%22&maxResults=40&orderBy=relevance"},
    };
    for (const Case& test : cases) {
        fixture.server.clearRequests();
        Answer answer;
        test.search(answer.completion());
        const auto result = answer.wait();
        ASSERT_TRUE(result) << test.name << ": " << result.error().description().toStdString();
        EXPECT_EQ(result->size(), 2) << test.name;
        // The completion runs on another thread than the GUI thread, so a caller that touches
        // widgets has to switch over by itself.
        EXPECT_FALSE(answer.onGuiThread()) << test.name;
        ASSERT_EQ(fixture.server.requestCount(), 1) << test.name;
        const auto request = fixture.server.requests().first();
        EXPECT_EQ(request.target, test.target) << test.name;
        EXPECT_FALSE(request.target.contains("SECRET")) << test.name;
        EXPECT_FALSE(request.header("Authorization").contains("SECRET")) << test.name;
    }
    EXPECT_EQ(repository->runningRequestCount(), 0);
}

// Runs each unusable answer twice: with a lower repository, whose books must reach the caller, and
// without one, where the repository's own outcome shows.
TEST(GoogleBooksBookRepository, FallsBackToTheLowerRepositoryWithTheSameCall) {
    Fixture fixture;
    StubResponse slow = StubResponse::json("{}");
    slow.delay = 3s;
    StubResponse truncated = StubResponse::json(fixtures::googleSearchAnswer.left(300));
    truncated.declaredLength = fixtures::googleSearchAnswer.size();
    StubResponse dropped;
    dropped.dropConnection = true;
    struct Case {
        const char* name;
        StubResponse response;
        RemoteBookRepositoryError withoutLower; // what the caller gets when nobody is below
        // For an answer with an empty items list, which alone is a success without books;
        // withoutLower is then not compared. With a lower repository even this success is passed
        // on.
        bool emptySuccess = false;
    };
    // The kinds follow the stage that failed: status, empty body or transfer give dataTask, a body
    // that does not decode gives cannoteDecodeResponse, and decoded JSON without items gives
    // cannotFoundItems. Status comes first, so a 404 carrying a perfectly good search answer is
    // still dataTask. A single volume with a wrong type or no identifier spoils the whole answer.
    const std::vector<Case> cases = {
        {"no items", StubResponse::json(R"({"kind": "books#volumes", "totalItems": 0})"),
         RemoteBookRepositoryError::cannotFoundItems},
        {"empty items", StubResponse::json(R"({"kind": "books#volumes", "totalItems": 0, "items": []})"),
         RemoteBookRepositoryError::cannotFoundItems, true},
        {"status 500", StubResponse::text(500), RemoteBookRepositoryError::dataTask},
        {"status 404 with JSON", StubResponse::json(fixtures::googleSearchAnswer, 404),
         RemoteBookRepositoryError::dataTask},
        {"status 503 html", StubResponse::bytes("<html>down</html>", "text/html", 503),
         RemoteBookRepositoryError::dataTask},
        {"empty body", StubResponse::json(QByteArray()), RemoteBookRepositoryError::dataTask},
        {"truncated", truncated, RemoteBookRepositoryError::dataTask},
        {"dropped", dropped, RemoteBookRepositoryError::dataTask},
        {"html page", StubResponse::bytes("<html><body>Hi</body></html>", "text/html"),
         RemoteBookRepositoryError::cannoteDecodeResponse},
        {"bad JSON", StubResponse::json("{\"items\": [{\"id\": \"a\",}]}"),
         RemoteBookRepositoryError::cannoteDecodeResponse},
        {"wrong type", StubResponse::json(R"({"items": [{"id": "a", "volumeInfo": {"pageCount": "12"}}]})"),
         RemoteBookRepositoryError::cannoteDecodeResponse},
        {"item without id", StubResponse::json(R"({"items": [{"volumeInfo": {}}]})"),
         RemoteBookRepositoryError::cannoteDecodeResponse},
        {"root is a list", StubResponse::json("[]"), RemoteBookRepositoryError::cannoteDecodeResponse},
    };
    for (const Case& test : cases) {
        fixture.server.route(volumes, test.response);
        // With a lower repository: the same call goes there and its answer is the caller's.
        const auto lower = lowerAnswering({QStringLiteral("From below")});
        Answer answer;
        fixture.google(lower)->searchByIsbn(QStringLiteral("9780123456786"), true, answer.completion());
        const auto result = answer.wait();
        ASSERT_TRUE(result) << test.name;
        EXPECT_EQ(titles(*result), QList<QString>{QStringLiteral("From below")}) << test.name;
        ASSERT_EQ(lower->calls().size(), 1) << test.name;
        EXPECT_EQ(lower->calls()[0].kind, QStringLiteral("isbn")) << test.name;
        EXPECT_EQ(lower->calls()[0].arguments,
                  QList<std::optional<QString>>{QStringLiteral("9780123456786")});
        EXPECT_TRUE(lower->calls()[0].addLocalInfo) << test.name;
        // Without one: the repository's own result.
        Answer alone;
        fixture.google()->searchByName(QStringLiteral("x"), false, alone.completion());
        const auto own = alone.wait();
        if (test.emptySuccess) {
            ASSERT_TRUE(own) << test.name;
            EXPECT_TRUE(own->isEmpty()) << test.name;
        } else {
            ASSERT_FALSE(own) << test.name;
            EXPECT_TRUE(own.error().is(test.withoutLower))
                << test.name << ": " << own.error().description().toStdString();
        }
        // Counts completions after the answer was read; having no lower repository to turn to must
        // not lead to a second report.
        EXPECT_EQ(alone.calls(), 1) << test.name;
    }
}

TEST(GoogleBooksBookRepository, AsksGoodreadsWhenGoogleBooksFails) {
    Fixture fixture;
    fixture.server.route(volumes, StubResponse::text(500));
    fixture.server.route("/search/index.xml", StubResponse::xml(fixtures::goodreadsSearchAnswer));
    auto goodreads = std::make_shared<GoodreadsNetworkBookRepository>(
        nullptr, fixture.local, nullptr, fixture.server.baseAddress(), QStringLiteral("devkey"),
        fixture.session);
    const auto google = fixture.google(goodreads);

    Answer answer;
    // The lower repository gets the original arguments, not the Google Books query, and composes
    // its own: intitle and inauthor terms for the first request, one text joined with " - " for
    // the second.
    google->searchByTitle(QStringLiteral("Sea Glass"), QStringLiteral("J. Doe"), std::nullopt, false,
                          answer.completion());
    const auto result = answer.wait();
    ASSERT_TRUE(result) << result.error().description().toStdString();
    EXPECT_EQ(result->size(), 2);
    EXPECT_EQ(result->first().goodreadsId, QStringLiteral("12345"));
    const auto requests = fixture.server.requests();
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[0].path, QByteArray(volumes));
    EXPECT_EQ(requests[1].target,
              QByteArray("/search/index.xml?key=devkey&q=Sea%20Glass%20-%20J.%20Doe%20-%20"));

    // Goodreads without a key answers at once, without a request; the caller learns why Google Books
    // could not answer, not that Goodreads cannot be asked.
    fixture.server.clearRequests();
    auto keyless = std::make_shared<GoodreadsNetworkBookRepository>(
        nullptr, fixture.local, nullptr, fixture.server.baseAddress(), QString(), fixture.session);
    Answer failed;
    // The volumes route still answers 500. The keyless repository's cannotComposeUrl is dropped in
    // favour of that earlier failure, and the status stays readable in the message.
    fixture.google(keyless)->searchByIsbn(QStringLiteral("1"), false, failed.completion());
    const auto failure = failed.wait();
    ASSERT_FALSE(failure);
    EXPECT_TRUE(failure.error().is(RemoteBookRepositoryError::dataTask));
    EXPECT_TRUE(failure.error().message().contains(QStringLiteral("500")))
        << failure.error().message().toStdString();
    EXPECT_EQ(fixture.server.requests("/search/index.xml").size(), 0);
}

// Whether a search reports an unreachable catalogue or an answer, by what Google Books and the lower
// catalogue make of it: books from anyone are the answer; a failed request is never hidden behind a lower
// catalogue that found nothing or could not be asked.
TEST(GoogleBooksBookRepository, AFailedRequestIsNotTurnedIntoNothingFoundBelow) {
    using Error = RemoteBookRepositoryError;
    // Has the same kind as a failed Google Books request, so the message is what tells which of
    // the two errors reached the caller.
    const platform::Error unreachableBelow(Error::dataTask, QStringLiteral("below is down"));
    struct Case {
        const char* name;
        StubResponse google;
        BooksResult lower;
        // nullopt: the answer is a success with this many books.
        std::optional<Error> expected;
        qsizetype books = 0;
        // A part of the failure's message.
        QString reason = {};
    };
    // With Google Books down, books below win; an empty list, cannotFoundItems or cannotComposeUrl
    // below leave the 503 failure standing; a dataTask below replaces it. When Google Books merely
    // found nothing, the lower failure is passed on as it is: cannotComposeUrl stays
    // cannotComposeUrl, and an unreachable lower catalogue gives dataTask.
    const std::vector<Case> cases = {
        {"down, books below", StubResponse::text(503), QList<Book>{Book(std::optional<QString>(), nullptr)},
         std::nullopt, 1},
        {"down, nothing below", StubResponse::text(503), QList<Book>(), Error::dataTask, 0,
         QStringLiteral("503")},
        {"down, nothing found below", StubResponse::text(503),
         platform::fail(platform::Error(Error::cannotFoundItems)), Error::dataTask, 0, QStringLiteral("503")},
        {"down, below not askable", StubResponse::text(503),
         platform::fail(platform::Error(Error::cannotComposeUrl)), Error::dataTask, 0, QStringLiteral("503")},
        {"down, below down too", StubResponse::text(503), platform::fail(unreachableBelow), Error::dataTask,
         0, QStringLiteral("below is down")},
        {"nothing, below not askable", StubResponse::json(R"({"totalItems": 0})"),
         platform::fail(platform::Error(Error::cannotComposeUrl)), Error::cannotComposeUrl},
        {"nothing, below down", StubResponse::json(R"({"totalItems": 0})"), platform::fail(unreachableBelow),
         Error::dataTask, 0, QStringLiteral("below is down")},
    };
    Fixture fixture;
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        fixture.server.route(volumes, test.google);
        Answer answer;
        fixture.google(std::make_shared<FakeRemoteBookRepository>(test.lower))
            ->searchByName(QStringLiteral("x"), false, answer.completion());
        const auto result = answer.wait();
        if (!test.expected) {
            ASSERT_TRUE(result) << result.error().description().toStdString();
            EXPECT_EQ(result->size(), test.books);
            continue;
        }
        ASSERT_FALSE(result);
        EXPECT_TRUE(result.error().is(*test.expected)) << result.error().description().toStdString();
        // Cases that name no reason pass here, because each string contains the empty string.
        EXPECT_TRUE(result.error().message().contains(test.reason)) << result.error().message().toStdString();
        // Holds in both directions: dataTask must count as a request failure, and another kind,
        // such as cannotComposeUrl, must not.
        EXPECT_EQ(RemoteBookRepository::isRequestFailure(result.error()), *test.expected == Error::dataTask);
    }
}

TEST(GoogleBooksBookRepository, UnusableAddressesAndEmptyTitleSearches) {
    Fixture fixture;
    // Neither title nor authors: fails before returning, without asking below.
    const auto lower = lowerAnswering({QStringLiteral("x")});
    Answer empty;
    // A language alone is no search. An empty title and missing authors are both treated as
    // absent, and the error is final here, unlike an unusable address, which does hand the search
    // down.
    fixture.google(lower)->searchByTitle(QString(), std::nullopt, QStringLiteral("en"), true,
                                         empty.completion());
    ASSERT_TRUE(empty.arrived());
    EXPECT_TRUE(empty.wait().error().is(RemoteBookRepositoryError::cannotComposeUrl));
    EXPECT_TRUE(lower->calls().isEmpty());

    // Text that is no address, a scheme other than HTTP, and an empty base. Alone, each fails
    // inside the call with cannotComposeUrl; with a lower repository the search still goes down
    // with its flag unchanged.
    for (const QString& base :
         {QStringLiteral("not an address"), QStringLiteral("ftp://127.0.0.1"), QStringLiteral("")}) {
        Answer alone;
        fixture.google(nullptr, base)->searchByIsbn(QStringLiteral("1"), false, alone.completion());
        ASSERT_TRUE(alone.arrived()) << base.toStdString();
        EXPECT_TRUE(alone.wait().error().is(RemoteBookRepositoryError::cannotComposeUrl));
        const auto below = lowerAnswering({QStringLiteral("below")});
        Answer handed;
        fixture.google(below, base)->searchByName(QStringLiteral("n"), true, handed.completion());
        EXPECT_EQ(titles(handed.wait().value_or(QList<Book>())), QList<QString>{QStringLiteral("below")});
        ASSERT_EQ(below->calls().size(), 1);
        EXPECT_EQ(below->calls()[0].kind, QStringLiteral("name"));
        EXPECT_TRUE(below->calls()[0].addLocalInfo);
    }
    EXPECT_EQ(fixture.server.requestCount(), 0);
}

TEST(GoogleBooksBookRepository, CompletesBooksWithDetailsAndLocalInformation) {
    Fixture fixture;
    // Volumes first/id and fourth each have one of the two flags off, and these are the ones whose
    // details are requested; second and third have both on and need none. The slash in the first
    // identifier tests its encoding.
    fixture.server.route(
        volumes,
        StubResponse::json(fixtures::searchAnswer({
            {QStringLiteral("first/id"), QStringLiteral("First"), QStringLiteral("9780000000001"), false,
             true},
            {QStringLiteral("second"), QStringLiteral("Second"), QStringLiteral("9780000000002"), true, true},
            {QStringLiteral("third"), QStringLiteral("Third"), std::nullopt, true, true},
            {QStringLiteral("fourth"), QStringLiteral("Fourth"), std::nullopt, true, false},
        })));
    StubResponse firstDetails = StubResponse::json(
        fixtures::volumeAnswer({QStringLiteral("first/id"), QStringLiteral("First (details)"),
                                QStringLiteral("9780000000001"), true, true}));
    firstDetails.delay = 1s; // answers last, well after the others even on a busy machine
    // The slash becomes %2F, which keeps the identifier a single path segment.
    fixture.server.route("/books/v1/volumes/first%2Fid", firstDetails);
    fixture.server.route("/books/v1/volumes/fourth", StubResponse::text(404));

    // The library holds the second book (with the reader's own data, without description) and the first.
    Book stored(QStringLiteral("9780000000002"), nullptr);
    stored.state = BookState::library;
    stored.readStatus = ReadStatus::reading;
    stored.personalComment = QStringLiteral("Lent to Ada");
    stored.tagList = {Tag(QStringLiteral("T1"), QStringLiteral("Summer"), 1)};
    stored.title = QStringLiteral("My title");
    fixture.local->store(stored);
    // Sets only the state, so the title and description checked later must come from the details
    // answer.
    Book storedFirst(QStringLiteral("9780000000001"), nullptr);
    storedFirst.state = BookState::wishlist;
    fixture.local->store(storedFirst);

    for (int round = 0; round < 3; ++round) { // the details fan out on several threads
        fixture.server.clearRequests();
        Answer answer;
        fixture.google()->searchByIsbn(QStringLiteral("978"), true, answer.completion());
        const auto result = answer.wait();
        ASSERT_TRUE(result) << result.error().description().toStdString();
        // Complete books first, in order; then those that waited for details.
        ASSERT_EQ(result->size(), 4);
        // The order comes out as second and third, which need no details, then fourth, whose 404
        // arrives quickly, then first after its one-second delay. A book with an ISBN goes by it;
        // one without goes by its volume identifier.
        EXPECT_EQ(result->at(0).id, QStringLiteral("9780000000002"));
        EXPECT_EQ(result->at(1).id, QStringLiteral("third"));
        EXPECT_EQ(result->at(2).id, QStringLiteral("fourth"));
        EXPECT_EQ(result->at(3).id, QStringLiteral("9780000000001"));
        // The stored copy wins; the catalogue only fills its gaps.
        const Book& merged = result->at(0);
        EXPECT_EQ(merged.state, BookState::library);
        EXPECT_EQ(merged.readStatus, ReadStatus::reading);
        EXPECT_EQ(merged.personalComment, QStringLiteral("Lent to Ada"));
        EXPECT_EQ(merged.tagList.size(), 1);
        EXPECT_EQ(merged.title, QStringLiteral("My title"));
        EXPECT_EQ(merged.description, QStringLiteral("About Second"));
        // The first was completed by its details, then merged with its stored copy.
        EXPECT_EQ(result->at(3).title, QStringLiteral("First (details)"));
        EXPECT_EQ(result->at(3).description, QStringLiteral("About First (details)"));
        EXPECT_EQ(result->at(3).state, BookState::wishlist);
        // A failed details request leaves the book as found.
        EXPECT_EQ(result->at(2).title, QStringLiteral("Fourth"));
        EXPECT_FALSE(result->at(2).remoteImageUrl);

        QList<QByteArray> paths;
        for (const auto& request : fixture.server.requests())
            paths.append(request.target);
        std::sort(paths.begin(), paths.end());
        EXPECT_EQ(paths, (QList<QByteArray>{"/books/v1/volumes/first%2Fid", "/books/v1/volumes/fourth",
                                            "/books/v1/volumes?q=isbn:978"}));
    }
    // The details answer was matched by identifier with a limit of one, the search answer with every
    // identifier of every book (store identifier, ISBNs, catalogue identifiers).
    bool sawDetailsLookup = false;
    bool sawListLookup = false;
    // The call log holds the lookups of all three rounds, so the loop looks for at least one of
    // each kind and does not count them.
    for (const auto& call : fixture.local->calls()) {
        if (call.limit == 1 && call.identifiers == QList<QString>{QStringLiteral("9780000000001")})
            sawDetailsLookup = true;
        // A volume that has an ISBN is looked up by its catalogue identifier as well: the second
        // one appears both as 9780000000002 and as second.
        if (!call.limit && call.identifiers.contains(QStringLiteral("9780000000001")) &&
            call.identifiers.contains(QStringLiteral("9780000000002")) &&
            call.identifiers.contains(QStringLiteral("second")) && call.identifiers.contains(QStringLiteral("third")) &&
            call.identifiers.contains(QStringLiteral("fourth")))
            sawListLookup = true;
    }
    EXPECT_TRUE(sawDetailsLookup);
    EXPECT_TRUE(sawListLookup);

    // A failing store leaves the books without local information.
    fixture.local->failWith(platform::Error::generic(QStringLiteral("store closed")));
    Answer unmerged;
    fixture.google()->searchByIsbn(QStringLiteral("978"), true, unmerged.completion());
    const auto plain = unmerged.wait();
    ASSERT_TRUE(plain);
    // The first entry is the second volume, which the store holds with the state library. State
    // none shows that the lookup failed without failing the search.
    EXPECT_EQ(plain->at(0).state, BookState::none);

    // Without local information nothing is completed and the store is not asked.
    const auto lookups = fixture.local->calls().size();
    fixture.server.clearRequests();
    Answer bare;
    // The books keep the order of the search answer, since none is set aside to wait for details.
    fixture.google()->searchByIsbn(QStringLiteral("978"), false, bare.completion());
    EXPECT_EQ(titles(bare.wait().value_or(QList<Book>())),
              (QList<QString>{QStringLiteral("First"), QStringLiteral("Second"), QStringLiteral("Third"),
                              QStringLiteral("Fourth")}));
    EXPECT_EQ(fixture.server.requestCount(), 1);
    EXPECT_EQ(fixture.local->calls().size(), lookups);
}

TEST(GoogleBooksBookRepository, MatchesStoredBooksByAnyIdentifier) {
    Fixture fixture;
    // gid1 can be matched through its ISBN-13, gid2 through its volume identifier, and gid3 has no
    // stored counterpart.
    fixture.server.route(volumes, StubResponse::json(fixtures::searchAnswer({
                                      {QStringLiteral("gid1"), QStringLiteral("Typed in"),
                                       QStringLiteral("9780000000011"), true, true},
                                      {QStringLiteral("gid2"), QStringLiteral("Found before"), std::nullopt,
                                       true, true},
                                      {QStringLiteral("gid3"), QStringLiteral("Not stored"),
                                       QStringLiteral("9780000000033"), true, true},
                                  })));
    // One book typed in under its own identifier with the ISBN-13 it is found by, one stored under the
    // Google Books identifier only.
    Book typed(QStringLiteral("5C3E2A9C-0000-4000-8000-000000000001"), nullptr);
    typed.isbn13 = QStringLiteral("9780000000011");
    typed.state = BookState::library;
    fixture.local->store(typed);
    Book found(QStringLiteral("AB12"), nullptr);
    found.googleId = QStringLiteral("gid2");
    found.state = BookState::wishlist;
    fixture.local->store(found);

    Answer answer;
    fixture.google()->searchByName(QStringLiteral("anything"), true, answer.completion());
    const auto result = answer.wait();
    ASSERT_TRUE(result);
    ASSERT_EQ(result->size(), 3);
    // The stored identifier takes precedence over the one from the catalogue. Otherwise gid1 would
    // come back as 9780000000011, and its link to the stored record would be lost.
    EXPECT_EQ(result->at(0).id, typed.id);
    EXPECT_EQ(result->at(0).state, BookState::library);
    EXPECT_EQ(result->at(1).id, found.id);
    EXPECT_EQ(result->at(1).state, BookState::wishlist);
    EXPECT_EQ(result->at(2).id, QStringLiteral("9780000000033"));
    EXPECT_EQ(result->at(2).state, BookState::none);
}

TEST(GoogleBooksBookRepository, TitleSearchLeavesLocalInformationToTheLowerRepository) {
    Fixture fixture;
    // Both flags are off, the kind of volume for which an ISBN search would send a details
    // request.
    fixture.server.route(volumes,
                         StubResponse::json(fixtures::searchAnswer(
                             {{QStringLiteral("a"), QStringLiteral("A"), std::nullopt, false, false}})));
    Answer answer;
    // Local information is requested here, but a title search answers from the search response
    // alone and only passes the flag on to a lower repository.
    fixture.google()->searchByTitle(QStringLiteral("A"), std::nullopt, std::nullopt, true,
                                    answer.completion());
    const auto found = answer.wait();
    ASSERT_TRUE(found) << found.error().description().toStdString();
    EXPECT_EQ(fixture.server.requestCount(), 1); // no details request
    EXPECT_TRUE(fixture.local->calls().isEmpty());

    fixture.server.route(volumes, StubResponse::json(R"({"items": []})"));
    const auto lower = lowerAnswering({QStringLiteral("below")});
    Answer handed;
    fixture.google(lower)->searchByTitle(QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("en"), true,
                                         handed.completion());
    ASSERT_TRUE(handed.wait());
    ASSERT_EQ(lower->calls().size(), 1);
    EXPECT_EQ(lower->calls()[0].kind, QStringLiteral("title"));
    EXPECT_EQ(
        lower->calls()[0].arguments,
        (QList<std::optional<QString>>{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("en")}));
    EXPECT_TRUE(lower->calls()[0].addLocalInfo);
}

TEST(GoogleBooksBookRepository, ComposesTheCoverAddress) {
    Fixture fixture;
    const auto repository = std::make_shared<GoogleBooksBookRepository>(
        nullptr, nullptr, nullptr, QStringLiteral("https://api.example"),
        QStringLiteral("https://covers.example"), QString(), fixture.session);
    Book book(std::optional<QString>(), nullptr);
    book.googleId = QStringLiteral("abc");
    EXPECT_EQ(repository->thumbnailRemoteImageUrl(book),
              QStringLiteral("https://covers.example/books/content?id=abc&printsec=frontcover&img=1&zoom=1"));
    // The identifier is encoded as a query value, so its & and = cannot start a new parameter.
    book.googleId = QStringLiteral("a&b=c");
    EXPECT_EQ(
        repository->thumbnailRemoteImageUrl(book),
        QStringLiteral("https://covers.example/books/content?id=a%26b%3Dc&printsec=frontcover&img=1&zoom=1"));

    Book withoutId(std::optional<QString>(), nullptr);
    EXPECT_EQ(repository->thumbnailRemoteImageUrl(withoutId), std::nullopt);
    // The lower repository can be exchanged after construction, and the next call uses the new
    // one. Without a Google Books identifier the question goes to it.
    repository->setLowerRemoteBookRepository(lowerAnswering({}));
    EXPECT_EQ(repository->thumbnailRemoteImageUrl(withoutId), QStringLiteral("lower-cover"));
    auto goodreads = std::make_shared<GoodreadsNetworkBookRepository>(nullptr, nullptr, nullptr,
                                                                      QStringLiteral("https://gr.example"),
                                                                      QStringLiteral("k"), fixture.session);
    repository->setLowerRemoteBookRepository(goodreads);
    EXPECT_EQ(repository->thumbnailRemoteImageUrl(withoutId), std::nullopt);
}

TEST(GoogleBooksBookRepository, ARepeatedRequestReplacesTheRunningOne) {
    Fixture fixture;
    StubResponse slow = StubResponse::json(fixtures::googleSearchAnswer);
    // Keeps the first request running while the second is started; an answer that came at once
    // could finish the first before it is replaced.
    slow.delay = 300ms;
    fixture.server.route(volumes, slow);
    for (int round = 0; round < 3; ++round) {
        const auto lower = lowerAnswering({QStringLiteral("from below")});
        const auto repository = fixture.google(lower);
        Answer first;
        Answer second;
        repository->searchByName(QStringLiteral("Sea Glass"), false, first.completion());
        // Same text, same address: that is what makes it replace the running request. In
        // ManySimultaneousSearchesEachAnswerOnce the addresses differ, and the searches run side
        // by side.
        repository->searchByName(QStringLiteral("Sea Glass"), false, second.completion());
        // The first request is cancelled; its caller still gets an answer, from the lower repository.
        EXPECT_EQ(titles(first.wait().value_or(QList<Book>())), QList<QString>{QStringLiteral("from below")});
        EXPECT_EQ(second.wait().value_or(QList<Book>()).size(), 2);
        EXPECT_EQ(lower->calls().size(), 1);
        // The count may reach zero a little after the answers, so it is polled. The completions
        // are counted only then, when no request is left to report again.
        ASSERT_TRUE(testsupport::waitUntil([&] { return repository->runningRequestCount() == 0; }));
        EXPECT_EQ(first.calls(), 1);
        EXPECT_EQ(second.calls(), 1);
    }
}

TEST(GoogleBooksBookRepository, ASearchStillCompletesWhenTheRepositoryIsReleased) {
    Fixture fixture;
    StubResponse slow = StubResponse::json(fixtures::googleSearchAnswer);
    slow.delay = 2s; // answers once the repositories are released, even on a busy machine
    fixture.server.route(volumes, slow);
    // Without a lower repository the caller gets a failure; with one, the lower repository's answer.
    Answer alone;
    // Declared outside the block because both completions run after the repositories have gone.
    Answer handed;
    {
        // Made with make, not google, so the end of the block drops the last reference the test
        // holds.
        auto repository = fixture.make();
        repository->searchByIsbn(QStringLiteral("1"), true, alone.completion());
        auto chained = fixture.make(lowerAnswering({QStringLiteral("below")}));
        chained->searchByIsbn(QStringLiteral("2"), true, handed.completion());
        // Both requests must be on the server before the block ends; a repository released earlier
        // would test a search that was never sent.
        ASSERT_TRUE(fixture.server.waitForRequests(2));
    }
    // The pending search is not dropped with its repository: it ends as a failed request, and the
    // lower repository can still be asked after its owner is released.
    const auto failure = alone.wait();
    ASSERT_FALSE(failure);
    EXPECT_TRUE(failure.error().is(RemoteBookRepositoryError::dataTask));
    EXPECT_EQ(titles(handed.wait().value_or(QList<Book>())), QList<QString>{QStringLiteral("below")});
    ASSERT_TRUE(testsupport::settle()); // nothing is left that could answer a second time
    EXPECT_EQ(alone.calls(), 1);
    EXPECT_EQ(handed.calls(), 1);
}

TEST(GoogleBooksBookRepository, ManySimultaneousSearchesEachAnswerOnce) {
    Fixture fixture;
    // Each search finds two volumes of its own; both need their details.
    fixture.server.route(volumes, [](const testsupport::StubRequest& request) {
        // A search for 7 arrives as q=isbn:7; the text after the colon makes the volume
        // identifiers a7 and b7, so no two searches share a details address.
        const QString n = QString::fromLatin1(request.query.mid(request.query.indexOf(':') + 1));
        return StubResponse::json(fixtures::searchAnswer(
            {{QStringLiteral("a") + n, QStringLiteral("A"), std::nullopt, false, false},
             {QStringLiteral("b") + n, QStringLiteral("B"), std::nullopt, false, true}}));
    });
    // Answers the details requests, whose paths have no route. For /books/v1/volumes/a7 the last
    // segment a7 gives the title A!, and the exclamation mark proves that the title came from the
    // details and not from the search.
    fixture.server.setFallback([](const testsupport::StubRequest& request) {
        const QString id = QString::fromLatin1(request.path.mid(request.path.lastIndexOf('/') + 1));
        return StubResponse::json(fixtures::volumeAnswer(
            {id, id.left(1).toUpper() + QStringLiteral("!"), std::nullopt, true, true}));
    });
    const auto repository = fixture.google();
    std::vector<std::unique_ptr<Answer>> answers;
    for (int i = 0; i < 24; ++i) {
        // Allocated one by one so that growth of the vector does not move an Answer whose search
        // is already running.
        answers.push_back(std::make_unique<Answer>());
        repository->searchByIsbn(QString::number(i), true, answers.back()->completion());
    }
    for (const auto& answer : answers) {
        const auto result = answer->wait();
        ASSERT_TRUE(result);
        QList<QString> found = titles(*result);
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, (QList<QString>{QStringLiteral("A!"), QStringLiteral("B!")}));
    }
    // Waits for the remaining work to end, since a second completion could come later than the
    // first.
    ASSERT_TRUE(testsupport::settle());
    for (const auto& answer : answers)
        EXPECT_EQ(answer->calls(), 1);
}
