/*
 * Exercises the URL session against a local stub HTTP server: what an answer delivers, which
 * failures become errors, how the cache policies act, and when a task completes. Most tests set up
 * routes on the server, send requests through a session, then compare both the delivered result
 * and the number of requests the server saw. Completions run on other threads, so results come
 * back through promises or atomic counters, and waits are bounded by the test support's patience.
 * A session made by a test is declared after its server and therefore goes first.
 */
#include "platform/net/UrlSession.h"
#include "platform/net/UrlSessionDataTask.h"
#include "support/StubHttpServer.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QThread>
#include <atomic>
#include <future>
#include <gtest/gtest.h>

using namespace platform;
using namespace std::chrono_literals;
using testsupport::StubHttpServer;
using testsupport::StubResponse;

namespace {

struct Outcome {
    DataTaskResult result;
    // Worked out inside the completion itself, by comparing the current thread with the one the
    // application object lives on; after the hand-over to the waiting test that would no longer be
    // known.
    bool onGuiThread = false;
};

// Runs one request and blocks until its completion has run (completions never need the GUI thread).
Outcome fetch(const UrlSession& session, UrlRequest request) {
    // The completion refers to this local promise, so the function must not return before it has
    // been set. The final get() ensures that: it keeps blocking even if the bounded wait above it
    // has already recorded a failure.
    std::promise<Outcome> promise;
    auto future = promise.get_future();
    session.get(std::move(request), [&promise](DataTaskResult result) {
        promise.set_value(
            {std::move(result), QThread::currentThread() == QCoreApplication::instance()->thread()});
    });
    // An ASSERT can't be used here, since it returns without a value and this function has a
    // result to give.
    EXPECT_EQ(future.wait_for(testsupport::patience), std::future_status::ready);
    return future.get();
}

Outcome fetch(const UrlSession& session, const QUrl& url) {
    return fetch(session, UrlRequest(url));
}

} // namespace

TEST(UrlSession, DeliversBodyStatusAndHeadersOffTheGuiThread) {
    StubHttpServer server;
    StubResponse answer = StubResponse::json(R"({"kind":"books#volumes"})");
    answer.headers.append({QByteArray("X-Answer"), QByteArray("yes")});
    server.route("/books/v1/volumes", answer);
    UrlSession session;

    // The route was registered without a query, yet this address has one: the stub must still find
    // the route, and the target recorded below must carry the query unchanged.
    const Outcome outcome = fetch(session, server.url(QStringLiteral("/books/v1/volumes?q=isbn:123")));
    ASSERT_FALSE(outcome.result.error) << outcome.result.error->description().toStdString();
    EXPECT_FALSE(outcome.onGuiThread);
    EXPECT_EQ(outcome.result.statusCode(), 200);
    EXPECT_EQ(*outcome.result.data, QByteArray(R"({"kind":"books#volumes"})"));
    // Sent as X-Answer and looked up in lower case, because header names don't depend on case.
    EXPECT_EQ(outcome.result.response->header("x-answer"), QByteArray("yes"));
    ASSERT_EQ(server.requestCount(), 1);
    EXPECT_EQ(server.requests().first().method, QByteArray("GET"));
    EXPECT_EQ(server.requests().first().target, QByteArray("/books/v1/volumes?q=isbn:123"));
}

// An HTTP error status is a completed exchange: error stays empty while status and body are
// delivered. Only a transfer that breaks down or is never made gives an error, as the next test
// shows.
TEST(UrlSession, ErrorStatusesAreAnswersWithTheirBodies) {
    StubHttpServer server;
    server.route("/missing", StubResponse::bytes("<html>gone</html>", "text/html", 404));
    server.route("/broken", StubResponse::text(500, "oops"));
    server.route("/empty", StubResponse::text(204, {}));
    UrlSession session;

    for (const auto& [path, status, body] :
         {std::tuple{"/missing", 404, QByteArray("<html>gone</html>")},
          std::tuple{"/broken", 500, QByteArray("oops")}, std::tuple{"/empty", 204, QByteArray()}}) {
        const Outcome outcome = fetch(session, server.url(QString::fromLatin1(path)));
        ASSERT_FALSE(outcome.result.error) << path;
        EXPECT_EQ(outcome.result.statusCode(), status) << path;
        EXPECT_EQ(outcome.result.data.value_or("<none>"), body) << path;
    }
}

TEST(UrlSession, FailedTransfersGiveTheirErrorAndNoAnswer) {
    StubHttpServer server;
    StubResponse truncated = StubResponse::json("{\"items\": [");
    // Announces 4000 bytes but sends 11. The announced length stays below the 4096 cap set further
    // down, so it is the early end that fails this transfer and not its size.
    truncated.declaredLength = 4000;
    server.route("/truncated", truncated);
    StubResponse dropped;
    dropped.dropConnection = true;
    server.route("/dropped", dropped);
    server.route("/big", StubResponse::bytes(QByteArray(5000, 'x'), "image/jpeg"));
    StubResponse bigUnannounced = StubResponse::bytes(QByteArray(5000, 'x'), "image/jpeg");
    // Without a length there is nothing to refuse up front; the session can find out that 5000
    // bytes exceed the cap of 4096 only by counting what arrives.
    bigUnannounced.sendLength = false;
    server.route("/big-unannounced", bigUnannounced);
    StubResponse slow = StubResponse::json("{}");
    slow.delay = 3s;
    server.route("/slow", slow);

    UrlSessionConfiguration configuration;
    configuration.maximumResponseBytes = 4096;
    UrlSession session(configuration);

    // A port that was free a moment ago refuses the connection.
    quint16 closedPort = 0;
    {
        StubHttpServer gone;
        closedPort = gone.port();
    }

    struct Case {
        const char* name;
        QUrl url;
        UrlSessionError expected;
    };
    // The last five addresses must be turned down for their form alone: three have a scheme other
    // than HTTP, one is empty, and one has the right scheme but no host.
    const std::vector<Case> cases = {
        {"truncated body", server.url(QStringLiteral("/truncated")), UrlSessionError::connectionFailed},
        {"connection dropped", server.url(QStringLiteral("/dropped")), UrlSessionError::connectionFailed},
        {"announced too large", server.url(QStringLiteral("/big")), UrlSessionError::responseTooLarge},
        {"grows too large", server.url(QStringLiteral("/big-unannounced")),
         UrlSessionError::responseTooLarge},
        {"connection refused", QUrl(QStringLiteral("http://127.0.0.1:%1/x").arg(closedPort)),
         UrlSessionError::connectionFailed},
        {"file scheme", QUrl(QStringLiteral("file:///etc/passwd")), UrlSessionError::unsupportedUrl},
        {"ftp scheme", QUrl(QStringLiteral("ftp://127.0.0.1/x")), UrlSessionError::unsupportedUrl},
        {"data scheme", QUrl(QStringLiteral("data:text/plain,hello")), UrlSessionError::unsupportedUrl},
        {"empty address", QUrl(), UrlSessionError::unsupportedUrl},
        {"no host", QUrl(QStringLiteral("http:///path")), UrlSessionError::unsupportedUrl},
    };
    for (const Case& test : cases) {
        const Outcome outcome = fetch(session, test.url);
        ASSERT_TRUE(outcome.result.error) << test.name;
        EXPECT_TRUE(outcome.result.error->is(test.expected))
            << test.name << ": " << outcome.result.error->description().toStdString();
        // A failure leaves neither data nor response, even where part of an answer had already
        // arrived, as with the truncated body.
        EXPECT_FALSE(outcome.result.data) << test.name;
        EXPECT_FALSE(outcome.result.response) << test.name;
        EXPECT_FALSE(outcome.onGuiThread) << test.name;
    }

    // A request may lift the cap, and a stalled answer times out.
    UrlRequest lifted(server.url(QStringLiteral("/big")));
    // The request's own limit wins over the session's: 5000 bytes exceed 4096 but fit into 10000,
    // so the address that failed above now succeeds in the same session.
    lifted.maximumResponseBytes = 10000;
    EXPECT_EQ(fetch(session, lifted).result.data->size(), 5000);
    // The 300 ms limit runs out well before the stub's delay of 3 s, so the timeout decides the
    // outcome.
    const Outcome slowOutcome =
        fetch(session, UrlRequest(server.url(QStringLiteral("/slow")),
                                  UrlRequestCachePolicy::useProtocolCachePolicy, 300ms));
    ASSERT_TRUE(slowOutcome.result.error);
    EXPECT_TRUE(slowOutcome.result.error->is(UrlSessionError::timedOut));
}

TEST(UrlSession, ReturnCacheDataElseLoadAsksTheServerOnce) {
    StubHttpServer server;
    StubResponse cover = StubResponse::bytes("cover bytes", "image/jpeg");
    // Makes the answer storable and fresh for an hour, so that the second fetch can be met from
    // the cache folder.
    cover.headers.append({QByteArray("Cache-Control"), QByteArray("max-age=3600")});
    server.route("/cover", cover);
    UrlSessionConfiguration configuration;
    configuration.cacheDirectory = testsupport::makeTempDir();
    UrlSession session(configuration);
    const UrlRequest cached(server.url(QStringLiteral("/cover")),
                            UrlRequestCachePolicy::returnCacheDataElseLoad);

    EXPECT_EQ(*fetch(session, cached).result.data, QByteArray("cover bytes"));
    EXPECT_EQ(*fetch(session, cached).result.data, QByteArray("cover bytes"));
    EXPECT_EQ(server.requestCount(), 1);

    // The stored copy is still fresh, but this policy passes it by, which raises the server's
    // count from 1 to 2.
    const UrlRequest fresh(server.url(QStringLiteral("/cover")),
                           UrlRequestCachePolicy::reloadIgnoringCacheData);
    EXPECT_EQ(*fetch(session, fresh).result.data, QByteArray("cover bytes"));
    EXPECT_EQ(server.requestCount(), 2);

    // Nothing was ever fetched from this address, so the cache has no entry. The policy forbids
    // loading, and the unchanged count of 2 proves that the server wasn't asked.
    const Outcome miss = fetch(session, UrlRequest(server.url(QStringLiteral("/other")),
                                                   UrlRequestCachePolicy::returnCacheDataDontLoad));
    ASSERT_TRUE(miss.result.error);
    EXPECT_TRUE(miss.result.error->is(UrlSessionError::notCached));
    EXPECT_EQ(server.requestCount(), 2);
}

TEST(UrlSession, CancellingCompletesOnceWithCancelled) {
    StubHttpServer server;
    StubResponse slow = StubResponse::json("{}");
    slow.delay = 10min; // it never answers while the test runs: only a cancel completes a task
    server.route("/slow", slow);
    UrlSession session;

    // Running: cancelled without waiting for the server.
    std::atomic<int> calls = 0;
    std::promise<DataTaskResult> running;
    auto task = session.get(UrlRequest(server.url(QStringLiteral("/slow"))), [&](DataTaskResult result) {
        ++calls;
        running.set_value(std::move(result));
    });
    // Makes sure the request has reached the server, so that the cancel below meets a running task
    // and not one still waiting to start.
    ASSERT_TRUE(server.waitForRequests(1));
    task->cancel();
    // The second cancel must not complete the task again; the call counter at the end would show
    // it.
    task->cancel();
    auto future = running.get_future();
    ASSERT_EQ(future.wait_for(testsupport::patience), std::future_status::ready);
    EXPECT_TRUE(future.get().error->is(UrlSessionError::cancelled));

    // Suspended: cancelled without any request; a later resume does nothing.
    std::promise<DataTaskResult> suspended;
    // Unlike get(), dataTask() hands back a task that doesn't start until resume() is called.
    auto idle = session.dataTask(UrlRequest(server.url(QStringLiteral("/slow"))), [&](DataTaskResult result) {
        ++calls;
        suspended.set_value(std::move(result));
    });
    idle->cancel();
    idle->resume();
    auto idleFuture = suspended.get_future();
    ASSERT_EQ(idleFuture.wait_for(testsupport::patience), std::future_status::ready);
    EXPECT_TRUE(idleFuture.get().error->is(UrlSessionError::cancelled));
    ASSERT_TRUE(testsupport::settle()); // nothing is left that could complete a task again
    // Two calls are one for each task, and the single request belongs to the first: the idle task
    // never reached the server.
    EXPECT_EQ(calls.load(), 2);
    EXPECT_EQ(server.requestCount(), 1);
}

TEST(UrlSession, ReleasingTheSessionCancelsWhatRuns) {
    StubHttpServer server;
    StubResponse slow = StubResponse::json("{}");
    slow.delay = 10min; // it never answers while the test runs: only a cancel completes a task
    server.route("/slow", slow);
    std::promise<DataTaskResult> promise;
    std::shared_ptr<UrlSessionDataTask> task;
    {
        UrlSession session;
        // The task is kept in a variable outside the block, so it outlives the session. What
        // cancels it is the end of the session, not the loss of the last handle to the task.
        task = session.get(UrlRequest(server.url(QStringLiteral("/slow"))),
                           [&](DataTaskResult result) { promise.set_value(std::move(result)); });
        ASSERT_TRUE(server.waitForRequests(1));
    }
    auto future = promise.get_future();
    ASSERT_EQ(future.wait_for(testsupport::patience), std::future_status::ready);
    EXPECT_TRUE(future.get().error->is(UrlSessionError::cancelled));
    // A task whose session is gone completes at once when started.
    std::promise<DataTaskResult> late;
    {
        UrlSession session;
        task = session.dataTask(UrlRequest(server.url(QStringLiteral("/slow"))),
                                [&](DataTaskResult result) { late.set_value(std::move(result)); });
    }
    task->resume();
    auto lateFuture = late.get_future();
    ASSERT_EQ(lateFuture.wait_for(testsupport::patience), std::future_status::ready);
    EXPECT_TRUE(lateFuture.get().error->is(UrlSessionError::cancelled));
}

TEST(UrlSession, ManyParallelRequestsEachCompleteExactlyOnce) {
    StubHttpServer server;
    // Each answer's body is the path that was asked for, so a completion can tell whether it got
    // its own answer or that of another request.
    server.setFallback(
        [](const testsupport::StubRequest& request) { return StubResponse::json(request.path); });
    UrlSession session;
    constexpr int count = 60;
    std::atomic<int> calls = 0;
    std::atomic<int> matching = 0;
    std::vector<std::shared_ptr<UrlSessionDataTask>> tasks;
    for (int i = 0; i < count; ++i) {
        const QByteArray path = "/item/" + QByteArray::number(i);
        tasks.push_back(
            session.get(UrlRequest(server.url(QString::fromLatin1(path))), [&, path](DataTaskResult result) {
                // Counted before calls is raised: once the test sees all 60 calls, matching has
                // its final value too.
                if (!result.error && result.data == path)
                    ++matching;
                ++calls;
            }));
        if (i % 7 == 0)
            tasks.back()->cancel();
    }
    ASSERT_TRUE(testsupport::waitUntil([&] { return calls.load() == count; }));
    // Leaves time for a surplus completion to show up, which would push calls beyond 60.
    ASSERT_TRUE(testsupport::settle());
    EXPECT_EQ(calls.load(), count);
    // Cancelled are the indexes 0, 7, 14 and so on up to 56, which makes (60 + 6) / 7 = 9, rounded
    // down. The other 51 must each have received their own path.
    EXPECT_EQ(matching.load(), count - (count + 6) / 7);
}

TEST(UrlSession, TheSharedSessionKeepsItsCacheInTheCacheFolder) {
    // Set before the first use (a repeated run keeps the session made in the first round).
    static const QString folder = [] {
        const QString made = testsupport::makeTempDir();
        qputenv("SHELVARA_CACHE_DIR", made.toUtf8());
        return made;
    }();
    StubHttpServer server;
    StubResponse cover = StubResponse::bytes("cached", "image/jpeg");
    cover.headers.append({QByteArray("Cache-Control"), QByteArray("max-age=600")});
    server.route("/shared", cover);
    const auto session = UrlSession::shared();
    // Both calls must give the same session, since separate ones would not share their settings
    // and state.
    EXPECT_EQ(session, UrlSession::shared());
    const UrlRequest request(server.url(QStringLiteral("/shared")),
                             UrlRequestCachePolicy::returnCacheDataElseLoad);
    EXPECT_EQ(fetch(*session, request).result.data, QByteArray("cached"));
    EXPECT_EQ(fetch(*session, request).result.data, QByteArray("cached"));
    EXPECT_EQ(server.requestCount(), 1);
    EXPECT_EQ(session->configuration().cacheDirectory, folder + QStringLiteral("/urlcache"));
    EXPECT_TRUE(QDir(folder + QStringLiteral("/urlcache")).exists());
}
