/*
 * Drives the Goodreads repository against a local stub HTTP server and checks the requests that
 * arrive there and the books or errors that come back. A typical test registers a stub answer,
 * takes a repository from the fixture, starts a search with the completion of an Answer and waits
 * on that Answer before it judges the outcome. The stub answer has to be registered before the
 * search starts, since the request may go out at once. The server's request log is shared by all
 * rounds of a test unless it is cleared.
 */
#include "kit/remote/GoodreadsNetworkBookRepository.h"
#include "Fixtures.h"
#include "RemoteTestSupport.h"
#include "support/StubHttpServer.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace shelvara;
using namespace remotetest;
using namespace std::chrono_literals;
using testsupport::StubHttpServer;
using testsupport::StubResponse;

namespace {

constexpr const char* searchPath = "/search/index.xml";

struct Fixture {
    StubHttpServer server;
    std::shared_ptr<platform::UrlSession> session = std::make_shared<platform::UrlSession>();
    std::shared_ptr<FakeLocalBookLookup> local = std::make_shared<FakeLocalBookLookup>();
    // Holds a reference to each repository made here, so one stays alive after the variable of a
    // loop round has gone out of scope.
    std::vector<std::shared_ptr<GoodreadsNetworkBookRepository>> kept;

    std::shared_ptr<GoodreadsNetworkBookRepository>
    goodreads(QString key = QStringLiteral("devkey"), std::shared_ptr<platform::UrlSession> other = nullptr) {
        kept.push_back(std::make_shared<GoodreadsNetworkBookRepository>(
            nullptr, local, nullptr, server.baseAddress(), std::move(key), other ? other : session));
        return kept.back();
    }
};

} // namespace

// Compares the raw request target byte for byte, which fixes the order of the parameters as well
// as their encoding. Local information is off in all cases, so a search makes exactly one request.
TEST(GoodreadsNetworkBookRepository, SendsTheExactSearchRequests) {
    Fixture fixture;
    fixture.server.route(searchPath, StubResponse::xml(fixtures::goodreadsSearchAnswer));
    struct Case {
        const char* name;
        QString key;
        std::function<void(GoodreadsNetworkBookRepository&, RemoteBookRepository::Completion)> search;
        QByteArray target;
    };
    const std::vector<Case> cases = {
        {"isbn", QStringLiteral("devkey"),
         [](auto& repository, auto done) {
             repository.searchByIsbn(QStringLiteral("9780123456786"), false, done);
         },
         "/search/index.xml?key=devkey&q=9780123456786&search%5Bfield%5D=isbn"},
        {"name with space", QStringLiteral("devkey"),
         [](auto& repository, auto done) {
             repository.searchByName(QStringLiteral("Sea Glass"), false, done);
         },
         "/search/index.xml?key=devkey&q=Sea%20Glass"},
        {"delimiters stay inside the value", QStringLiteral("devkey"),
         [](auto& repository, auto done) {
             // Each delimiter is percent-encoded: & as %26, = as %3D, + as %2B, ? as %3F and # as
             // %23. A bare & would end the q parameter, and a bare # would cut off the rest of the
             // address.
             repository.searchByName(QStringLiteral("Salt & Sea=1+2?#x"), false, done);
         },
         "/search/index.xml?key=devkey&q=Salt%20%26%20Sea%3D1%2B2%3F%23x"},
        {"isbn cannot add parameters", QStringLiteral("devkey"),
         [](auto& repository, auto done) {
             repository.searchByIsbn(QStringLiteral("1&key=evil"), false, done);
         },
         "/search/index.xml?key=devkey&q=1%26key%3Devil&search%5Bfield%5D=isbn"},
        {"key cannot add parameters", QStringLiteral("dev&q=x"),
         [](auto& repository, auto done) { repository.searchByName(QStringLiteral("a"), false, done); },
         "/search/index.xml?key=dev%26q%3Dx&q=a"},
        {"title, authors, no language", QStringLiteral("devkey"),
         [](auto& repository, auto done) {
             // Title, authors and language are joined with " - ". A missing language still keeps
             // its place, so the value is "Sea Glass - J. Doe - " with the trailing separator.
             repository.searchByTitle(QStringLiteral("Sea Glass"), QStringLiteral("J. Doe"), std::nullopt,
                                      false, done);
         },
         "/search/index.xml?key=devkey&q=Sea%20Glass%20-%20J.%20Doe%20-%20"},
        {"nothing at all", QStringLiteral("devkey"),
         [](auto& repository, auto done) {
             // Three empty parts and two separators give a hyphen, two spaces and a hyphen, with a
             // space at either end. The request is still sent, whereas the Google Books repository
             // refuses a search with neither title nor authors.
             repository.searchByTitle(std::nullopt, std::nullopt, std::nullopt, false, done);
         },
         "/search/index.xml?key=devkey&q=%20-%20%20-%20"},
        {"quotes and non-ASCII", QStringLiteral("devkey"),
         [](auto& repository, auto done) {
             repository.searchByName(QStringLiteral("\"Crème\""), false, done);
         },
         "/search/index.xml?key=devkey&q=%22Cr%C3%A8me%22"},
    };
    for (const Case& test : cases) {
        fixture.server.clearRequests();
        const auto repository = fixture.goodreads(test.key);
        Answer answer;
        test.search(*repository, answer.completion());
        const auto result = answer.wait();
        ASSERT_TRUE(result) << test.name << ": " << result.error().description().toStdString();
        EXPECT_EQ(result->size(), 2) << test.name;
        ASSERT_EQ(fixture.server.requestCount(), 1) << test.name;
        EXPECT_EQ(fixture.server.requests().first().target, test.target) << test.name;
    }
}

TEST(GoodreadsNetworkBookRepository, WithoutAKeyNothingIsSent) {
    Fixture fixture;
    const auto repository = fixture.goodreads(QString());
    Answer answer;
    repository->searchByIsbn(QStringLiteral("9780123456786"), true, answer.completion());
    ASSERT_TRUE(answer.arrived()); // at once, before returning
    // The key is part of the address, so an empty one counts as an address that cannot be
    // composed, not as a failed request.
    EXPECT_TRUE(answer.wait().error().is(RemoteBookRepositoryError::cannotComposeUrl));
    EXPECT_EQ(fixture.server.requestCount(), 0);
    EXPECT_EQ(repository->thumbnailRemoteImageUrl(Book(QStringLiteral("x"), nullptr)), std::nullopt);
}

// Separates two kinds of failure. A wrong status, an empty body, a bad transfer or bytes that are
// not UTF-8 give dataTask; text that arrived whole but yields no works gives cannotFoundItems.
TEST(GoodreadsNetworkBookRepository, BrokenAnswersGiveErrors) {
    Fixture fixture;
    platform::UrlSessionConfiguration small;
    // The limit is 65536 bytes. The oversized case appends 71680 spaces, which exceed it by
    // themselves; white space after the root element is allowed in XML, so only the size can make
    // that answer fail.
    small.maximumResponseBytes = 64 * 1024;
    const auto capped = std::make_shared<platform::UrlSession>(small);
    // Sends 500 bytes but announces the full size, so the transfer itself ends early and gives
    // dataTask. The cut XML case below loses its last 30 bytes without announcing more, so it
    // arrives whole and fails only in parsing.
    StubResponse truncated = StubResponse::xml(fixtures::goodreadsSearchAnswer.left(500));
    truncated.declaredLength = fixtures::goodreadsSearchAnswer.size();
    QByteArray latin1 = fixtures::goodreadsSearch({{1, QStringLiteral("Caf")}});
    // Byte 0xE9 is é in Latin-1, but in UTF-8 it has to be followed by two continuation bytes. The
    // replacement is done on the bytes because a QString would be encoded properly.
    latin1.replace("Caf", "Caf\xe9");
    struct Case {
        const char* name;
        StubResponse response;
        RemoteBookRepositoryError expected;
    };
    const std::vector<Case> cases = {
        {"status 404", StubResponse::xml(fixtures::goodreadsSearchAnswer, 404),
         RemoteBookRepositoryError::dataTask},
        {"status 500", StubResponse::text(500), RemoteBookRepositoryError::dataTask},
        {"empty body", StubResponse::xml(QByteArray()), RemoteBookRepositoryError::dataTask},
        {"not UTF-8", StubResponse::xml(latin1), RemoteBookRepositoryError::dataTask},
        {"truncated", truncated, RemoteBookRepositoryError::dataTask},
        {"oversized", StubResponse::xml(fixtures::goodreadsSearchAnswer + QByteArray(70 * 1024, ' ')),
         RemoteBookRepositoryError::dataTask},
        {"not XML", StubResponse::json(R"({"search": {}})"), RemoteBookRepositoryError::cannotFoundItems},
        {"cut XML",
         StubResponse::xml(fixtures::goodreadsSearchAnswer.left(fixtures::goodreadsSearchAnswer.size() - 30)),
         RemoteBookRepositoryError::cannotFoundItems},
        {"no search",
         StubResponse::xml("<GoodreadsResponse><error>Page not found</error></GoodreadsResponse>"),
         RemoteBookRepositoryError::cannotFoundItems},
        {"no works",
         StubResponse::xml("<GoodreadsResponse><search><results></results></search></GoodreadsResponse>"),
         RemoteBookRepositoryError::cannotFoundItems},
        {"two result lists", StubResponse::xml("<r><search><results/><results/></search></r>"),
         RemoteBookRepositoryError::cannotFoundItems},
    };
    for (const Case& test : cases) {
        fixture.server.route(searchPath, test.response);
        const auto repository = fixture.goodreads(QStringLiteral("devkey"), capped);
        Answer answer;
        repository->searchByName(QStringLiteral("x"), true, answer.completion());
        const auto result = answer.wait();
        ASSERT_FALSE(result) << test.name;
        EXPECT_TRUE(result.error().is(test.expected))
            << test.name << ": " << result.error().description().toStdString();
    }
}

TEST(GoodreadsNetworkBookRepository, CompletesWorksWithDetailsAndLocalInformation) {
    Fixture fixture;
    // The three works cover the three outcomes: 101 gets its details, 0 counts as having no
    // identifier, and the details request for 103 fails.
    fixture.server.route(
        searchPath,
        StubResponse::xml(fixtures::goodreadsSearch(
            {{101, QStringLiteral("One")}, {0, QStringLiteral("No id")}, {103, QStringLiteral("Three")}})));
    fixture.server.route("/book/show/101.xml",
                         StubResponse::xml(fixtures::goodreadsDetails(101, QStringLiteral("One (details)"),
                                                                      QStringLiteral("9781010101010"))));
    fixture.server.route("/book/show/103.xml", StubResponse::text(404));
    // Stored under the ISBN that the details answer for 101 supplies. A work known only from the
    // search goes by its Goodreads identifier, as 103 does below, so this copy is matched after
    // the details are in.
    Book stored(QStringLiteral("9781010101010"), nullptr);
    stored.state = BookState::library;
    stored.personalComment = QStringLiteral("Signed copy");
    fixture.local->store(stored);

    // The details answers may arrive in either order, so the round is repeated and the checks
    // below accept both.
    for (int round = 0; round < 3; ++round) {
        fixture.server.clearRequests();
        const auto repository = fixture.goodreads();
        Answer answer;
        repository->searchByIsbn(QStringLiteral("9781010101010"), true, answer.completion());
        const auto result = answer.wait();
        ASSERT_TRUE(result) << result.error().description().toStdString();
        ASSERT_EQ(result->size(), 3);
        // The work without id is never sent for details, so it comes first.
        EXPECT_EQ(result->at(0).title, QStringLiteral("No id"));
        EXPECT_FALSE(result->at(0).goodreadsId);
        // The other two come in the order their details answers arrived.
        const bool oneFirst = result->at(1).id == QStringLiteral("9781010101010");
        const Book& one = result->at(oneFirst ? 1 : 2);
        const Book& three = result->at(oneFirst ? 2 : 1);
        EXPECT_EQ(one.id, QStringLiteral("9781010101010"));
        EXPECT_EQ(one.title, QStringLiteral("One (details)"));
        EXPECT_EQ(one.pageCount, 288);
        EXPECT_EQ(one.state, BookState::library);
        EXPECT_EQ(one.personalComment, QStringLiteral("Signed copy"));
        EXPECT_EQ(three.title, QStringLiteral("Three")); // details failed: as the search gave it
        EXPECT_EQ(three.id, QStringLiteral("103"));

        QList<QByteArray> targets;
        for (const auto& request : fixture.server.requests())
            targets.append(request.target);
        // Details requests can reach the server in any order, so the targets are sorted before
        // they are compared. Three targets in all shows that the work without identifier caused no
        // request.
        std::sort(targets.begin(), targets.end());
        EXPECT_EQ(targets,
                  (QList<QByteArray>{"/book/show/101.xml?key=devkey", "/book/show/103.xml?key=devkey",
                                     "/search/index.xml?key=devkey&q=9781010101010&search%5Bfield%5D=isbn"}));
    }
}

TEST(GoodreadsNetworkBookRepository, BrokenDetailsLeaveTheBookAsFound) {
    Fixture fixture;
    fixture.server.route(searchPath,
                         StubResponse::xml(fixtures::goodreadsSearch({{5, QStringLiteral("Five")}})));
    // Well-formed XML without a book, text that is no XML, XML cut off after the identifier, and
    // bytes that are not UTF-8. All come with a success status, so the body alone makes the
    // details unusable.
    for (const QByteArray& details :
         {QByteArray("<GoodreadsResponse><error>not found</error></GoodreadsResponse>"),
          QByteArray("garbage"), QByteArray("<GoodreadsResponse><book><id>5</id>"),
          QByteArray("\xff\xfe<x/>")}) {
        fixture.server.route("/book/show/5.xml", StubResponse::xml(details));
        const auto repository = fixture.goodreads();
        Answer answer;
        repository->searchByName(QStringLiteral("Five"), true, answer.completion());
        const auto result = answer.wait();
        ASSERT_TRUE(result) << details.constData();
        ASSERT_EQ(result->size(), 1);
        EXPECT_EQ(result->first().title, QStringLiteral("Five"));
        EXPECT_EQ(result->first().id, QStringLiteral("5"));
    }
}
