/*
 * Runs the image repositories against a local stub server and checks pictures, errors, answering
 * threads and request counts. A request enters CacheImageRepository, which answers from the shared
 * ImageCache or passes the address down to NetworkImageRepository; that one downloads, decodes and
 * fills the same cache. Each request gets its own ImageAnswer, whose completion may run on another
 * thread while the test blocks in wait(). Slow stub replies hold downloads open long enough for
 * the sharing, cancelling and releasing steps to act on them. The last test checks the decoder's
 * memory limit without a server.
 */
#include "Fixtures.h"
#include "kit/remote/CacheImageRepository.h"
#include "kit/remote/ImageDecoding.h"
#include "kit/remote/NetworkImageRepository.h"
#include "support/StubHttpServer.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QThread>
#include <QtEndian>
#include <future>
#include <gtest/gtest.h>

using namespace shelvara;
using namespace std::chrono_literals;
using testsupport::StubHttpServer;
using testsupport::StubResponse;

namespace {

// Collects the one answer of an image request. The completion holds the state it writes, so that it
// never outlives it when the waiting test has moved on.
class ImageAnswer {
public:
    // Later calls are counted but their results dropped, since setting a promise twice throws.
    // That lets a test report a doubled answer through calls().
    ImageRepository::Completion completion() {
        return [state = m_state](platform::Result<QImage> result) {
            std::lock_guard lock(state->mutex);
            ++state->calls;
            // Written before the promise is set, so once wait() has returned a result, thread()
            // and calls() already reflect that answer.
            state->thread = QThread::currentThread();
            if (state->calls == 1)
                state->promise.set_value(std::move(result));
        };
    }
    // May return a result just once per ImageAnswer, because get() empties the future. On timeout
    // it records a test failure and returns an error instead of blocking forever.
    platform::Result<QImage> wait(std::chrono::milliseconds timeout = testsupport::patience) {
        if (m_future.wait_for(timeout) != std::future_status::ready) {
            ADD_FAILURE() << "no image answer within the timeout";
            return platform::fail(platform::Error::generic(QStringLiteral("timeout")));
        }
        return m_future.get();
    }
    // Does not block, so calling it right after get() shows whether the answer came before get()
    // returned.
    bool arrived() const {
        std::lock_guard lock(m_state->mutex);
        return m_state->calls > 0;
    }
    int calls() const {
        std::lock_guard lock(m_state->mutex);
        return m_state->calls;
    }
    // Null until the completion has run. The tests compare the pointer and do not dereference it.
    QThread* thread() const {
        std::lock_guard lock(m_state->mutex);
        return m_state->thread;
    }

private:
    // Shared between the test and the completions it handed out; the mutex guards the count and
    // the thread, which both sides touch.
    struct State {
        std::mutex mutex;
        int calls = 0;
        QThread* thread = nullptr;
        std::promise<platform::Result<QImage>> promise;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
    // Must stay below m_state, since members are initialised in the order of declaration and this
    // one takes its future from the promise in there.
    std::future<platform::Result<QImage>> m_future = m_state->promise.get_future();
};

// A lower repository that records the addresses it was asked for and answers a fixed picture.
class RecordingRepository : public ImageRepository {
public:
    // Answers on the calling thread before returning. The lock covers just the list, so a
    // completion that calls back into this repository does not deadlock.
    void get(const QString& url, Completion completion) override {
        {
            std::lock_guard lock(m_mutex);
            asked.append(url);
        }
        QImage image(1, 1, QImage::Format_ARGB32);
        image.fill(Qt::blue);
        completion(image);
    }
    void cancel(const QString& url) override {
        std::lock_guard lock(m_mutex);
        cancelled.append(url);
    }
    // Read by the tests without the lock. That works because the address is appended before the
    // completion runs, and the tests look after the answer has arrived.
    QList<QString> asked;
    QList<QString> cancelled;

private:
    std::mutex m_mutex;
};

// Computes the checksum that PNG chunks carry, bit by bit and without a table. The register starts
// as all ones and is inverted at the end, so empty data gives 0.
quint32 crc32(const QByteArray& data) {
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : data) {
        // The cast keeps bytes from 0x80 upwards from being sign-extended. The width 60000 is
        // 0x0000EA60, and its byte 0xEA could otherwise enter as 0xFFFFFFEA.
        crc ^= static_cast<quint8>(byte);
        // The term 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise, so the
        // polynomial is mixed in just for set bits, without a branch.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Builds length, type, data and checksum. The length counts the data alone, while the checksum
// covers type and data. An empty IEND therefore has length 0 and takes 12 bytes, and the 13-byte
// IHDR takes 25.
QByteArray chunk(const QByteArray& type, const QByteArray& data) {
    char number[4];
    QByteArray bytes;
    qToBigEndian<quint32>(static_cast<quint32>(data.size()), number);
    bytes.append(number, 4);
    bytes += type + data;
    qToBigEndian(crc32(type + data), number);
    bytes.append(number, 4);
    return bytes;
}

// A well-formed PNG whose header claims an enormous picture, with hardly any pixel data.
QByteArray hugePngHeader(quint32 width, quint32 height) {
    char number[4];
    QByteArray header;
    qToBigEndian(width, number);
    header.append(number, 4);
    qToBigEndian(height, number);
    header.append(number, 4);
    // Eight bits per channel, colour type RGBA, then default compression, filter and no
    // interlacing. The explicit length 5 is needed because the literal contains zero bytes, which
    // would end it early.
    header.append("\x08\x06\x00\x00\x00", 5);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", QByteArray(16, '\0')) +
           chunk("IEND", QByteArray());
}

// The order of the members matters: network is built from cache and session, and repository from
// cache and network. Destruction runs the other way, so the server goes last.
struct Fixture {
    StubHttpServer server;
    std::shared_ptr<platform::UrlSession> session = std::make_shared<platform::UrlSession>();
    std::shared_ptr<ImageCache> cache = std::make_shared<ImageCache>();
    // Without a lower repository, a failed download has nowhere to fall back to and its error
    // reaches the caller.
    std::shared_ptr<NetworkImageRepository> network =
        std::make_shared<NetworkImageRepository>(cache, session, nullptr);
    std::shared_ptr<CacheImageRepository> repository = std::make_shared<CacheImageRepository>(cache, network);

    QString address(const QString& path) const { return server.baseAddress() + path; }
};

} // namespace

TEST(ImageRepositories, DownloadOnceThenAnswerFromTheCacheOnTheCallingThread) {
    Fixture fixture;
    fixture.server.route("/cover.png", StubResponse::bytes(fixtures::png(4, 6), "image/png"));
    const QString url = fixture.address(QStringLiteral("/cover.png"));

    ImageAnswer first;
    fixture.repository->get(url, first.completion());
    const auto downloaded = first.wait();
    ASSERT_TRUE(downloaded) << downloaded.error().description().toStdString();
    EXPECT_EQ(downloaded->size(), QSize(4, 6));
    // wait() blocks without running a Qt event loop, so an answer that had to be delivered through
    // this thread's event queue would time out.
    EXPECT_NE(first.thread(), QCoreApplication::instance()->thread());
    // Checked right after the answer, so the picture has to be in the cache by the time the caller
    // hears of it.
    EXPECT_TRUE(fixture.cache->object(url));

    ImageAnswer second;
    fixture.repository->get(url, second.completion());
    ASSERT_TRUE(second.arrived()); // before get returned
    EXPECT_EQ(second.thread(), QThread::currentThread());
    EXPECT_EQ(second.wait()->size(), QSize(4, 6));
    // Still one request, so the second picture did not come from the server.
    EXPECT_EQ(fixture.server.requestCount(), 1);
    EXPECT_EQ(fixture.network->runningRequestCount(), 0);

    // The key is the text as written: another spelling is another entry.
    ImageAnswer upper;
    fixture.repository->get(fixture.address(QStringLiteral("/COVER.png")), upper.completion());
    EXPECT_FALSE(upper.wait()); // 404 page
    EXPECT_EQ(fixture.server.requestCount(), 2);
}

TEST(ImageRepositories, CallersOfOneAddressShareOneDownload) {
    Fixture fixture;
    StubResponse slow = StubResponse::bytes(fixtures::png(3, 3), "image/png");
    // Keeps the first download running while the other four callers join it.
    slow.delay = 200ms;
    fixture.server.route("/shared.png", slow);
    const QString url = fixture.address(QStringLiteral("/shared.png"));
    for (int round = 0; round < 3; ++round) {
        // Each round starts from an empty cache and a zero count. Later rounds also show that a
        // finished download leaves nothing behind that would block or answer the next one.
        fixture.cache->removeAllObjects();
        fixture.server.clearRequests();
        std::vector<std::unique_ptr<ImageAnswer>> answers;
        for (int i = 0; i < 5; ++i) {
            answers.push_back(std::make_unique<ImageAnswer>());
            // Asks the network repository directly, so that the sharing tested is its own and not
            // the cache's.
            fixture.network->get(url, answers.back()->completion());
        }
        for (const auto& answer : answers)
            EXPECT_EQ(answer->wait()->size(), QSize(3, 3));
        EXPECT_EQ(fixture.server.requestCount(), 1);
        // The running entry has to be gone by the time the last caller is answered.
        EXPECT_EQ(fixture.network->runningRequestCount(), 0);
        for (const auto& answer : answers)
            EXPECT_EQ(answer->calls(), 1);
    }
}

TEST(ImageRepositories, CancelStopsADownloadOnlyWhenNobodyElseWaits) {
    Fixture fixture;
    StubResponse slow = StubResponse::bytes(fixtures::png(2, 2), "image/png");
    // Long enough for the cancels below to arrive before the picture does.
    slow.delay = 400ms;
    fixture.server.route("/slow.png", slow);
    const QString url = fixture.address(QStringLiteral("/slow.png"));

    // Alone: the pending completion reports download, without waiting for the answer.
    ImageAnswer alone;
    fixture.repository->get(url, alone.completion());
    fixture.repository->cancel(url);
    const auto cancelled = alone.wait();
    ASSERT_FALSE(cancelled);
    EXPECT_TRUE(cancelled.error().is(NetworkImageRepositoryError::download));
    EXPECT_EQ(fixture.network->runningRequestCount(), 0);

    // Two callers, one cancels: the other still gets the picture (and so does the first).
    ImageAnswer keeps;
    ImageAnswer leaves;
    fixture.repository->get(url, keeps.completion());
    fixture.repository->get(url, leaves.completion());
    // A cancel names an address and not a caller, so it takes one off the number of those waiting.
    // Two requests less one cancel leaves one, and the download goes on for both completions.
    fixture.repository->cancel(url);
    EXPECT_EQ(keeps.wait()->size(), QSize(2, 2));
    EXPECT_TRUE(leaves.wait());

    // Both cancel: the download stops and both hear of it once.
    fixture.cache->removeAllObjects();
    ImageAnswer a;
    ImageAnswer b;
    // The cache was emptied first, because the picture from the previous step would otherwise be
    // answered at once and leave nothing to cancel.
    fixture.repository->get(url, a.completion());
    fixture.repository->get(url, b.completion());
    fixture.repository->cancel(url);
    fixture.repository->cancel(url);
    EXPECT_TRUE(a.wait().error().is(NetworkImageRepositoryError::download));
    EXPECT_TRUE(b.wait().error().is(NetworkImageRepositoryError::download));

    // Cancelling what does not run does nothing, also after a finished download.
    fixture.repository->cancel(fixture.address(QStringLiteral("/never")));
    ImageAnswer finished;
    fixture.cache->removeAllObjects();
    fixture.repository->get(url, finished.completion());
    ASSERT_TRUE(finished.wait());
    // The address has no download left, so this cancel must neither call the completion again nor
    // turn its result into an error.
    fixture.repository->cancel(url);
    ASSERT_TRUE(testsupport::settle());
    // Counted at the very end, so that a second answer from an early step, such as a cancelled
    // download that finishes later, is noticed too.
    for (const ImageAnswer* answer : {&alone, &keeps, &leaves, &a, &b, &finished})
        EXPECT_EQ(answer->calls(), 1);
}

TEST(ImageRepositories, BadAddressesAndAnswersGiveErrors) {
    Fixture fixture;
    platform::UrlSessionConfiguration small;
    // The limit is 51200 bytes; the /oversized body has 81920 and exceeds it, while the other
    // bodies are meant to fail for their own reasons.
    small.maximumResponseBytes = 50 * 1024;
    // Uses the fixture's cache, so the loop below can see whether a failed answer was stored.
    const auto network = std::make_shared<NetworkImageRepository>(
        fixture.cache, std::make_shared<platform::UrlSession>(small), nullptr);
    StubResponse truncated = StubResponse::bytes(fixtures::png(40, 40).left(60), "image/png");
    // Promises 4000 bytes but sends at most 60, so the transfer itself ends short.
    truncated.declaredLength = 4000;
    StubResponse dropped;
    dropped.dropConnection = true;
    fixture.server.route("/404",
                         StubResponse::bytes("<html><body>Not found</body></html>", "text/html", 404));
    fixture.server.route("/html", StubResponse::bytes("<html><body>Cover</body></html>", "text/html"));
    fixture.server.route("/garbage", StubResponse::bytes(QByteArray(300, 'x'), "image/jpeg"));
    // No false length is set here, so the refusal has to come from decoding the cut picture.
    fixture.server.route("/broken-png", StubResponse::bytes(fixtures::png(40, 40).left(80), "image/png"));
    fixture.server.route("/truncated", truncated);
    fixture.server.route("/dropped", dropped);
    fixture.server.route("/oversized", StubResponse::bytes(QByteArray(80 * 1024, '\x01'), "image/jpeg"));
    // A tiny body that claims 60000 x 60000 pixels, or 14.4 billion bytes at four bytes each. The
    // response limit cannot catch it.
    fixture.server.route("/huge", StubResponse::bytes(hugePngHeader(60000, 60000), "image/png"));
    fixture.server.route(
        "/svg", StubResponse::bytes(R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10"/>)",
                                    "image/svg+xml"));
    fixture.server.route("/empty", StubResponse::bytes(QByteArray(), "image/png"));

    for (const char* path : {"/404", "/html", "/garbage", "/broken-png", "/truncated", "/dropped",
                             "/oversized", "/huge", "/svg", "/empty"}) {
        ImageAnswer answer;
        network->get(fixture.address(QString::fromLatin1(path)), answer.completion());
        const auto result = answer.wait();
        ASSERT_FALSE(result) << path;
        // Transport faults and undecodable bodies give the same error kind, so callers cannot tell
        // them apart by it.
        EXPECT_TRUE(result.error().is(NetworkImageRepositoryError::download)) << path;
        // Failures are not remembered, which leaves a later request free to try again.
        EXPECT_FALSE(fixture.cache->object(fixture.address(QString::fromLatin1(path)))) << path;
    }
    // The status is not looked at: a picture is a picture.
    fixture.server.route("/500", StubResponse::bytes(fixtures::png(5, 5), "image/png", 500));
    ImageAnswer served;
    network->get(fixture.address(QStringLiteral("/500")), served.completion());
    EXPECT_EQ(served.wait()->size(), QSize(5, 5));
    EXPECT_TRUE(fixture.cache->object(fixture.address(QStringLiteral("/500"))));

    // Addresses that cannot be loaded fail at once, on the calling thread.
    for (const QString& url :
         {QString(), QStringLiteral("not an address"), QStringLiteral("file:///etc/passwd"),
          QStringLiteral("http://"), QStringLiteral("ftp://127.0.0.1/x.png")}) {
        ImageAnswer answer;
        network->get(url, answer.completion());
        // The answer must be there when get() returns, and its kind is url rather than download,
        // as nothing was fetched.
        ASSERT_TRUE(answer.arrived()) << url.toStdString();
        EXPECT_TRUE(answer.wait().error().is(NetworkImageRepositoryError::url)) << url.toStdString();
    }
    // A cache miss without a lower repository.
    ImageAnswer miss;
    // The repository is a temporary that is gone after this statement; the answer is kept in the
    // state that the completion shares.
    CacheImageRepository(fixture.cache, nullptr)
        .get(QStringLiteral("http://nowhere/x.png"), miss.completion());
    EXPECT_TRUE(miss.wait().error().is(CacheImageRepositoryError::notFound));
    // The drawing was fetched once and then refused, without a second attempt.
    EXPECT_EQ(fixture.server.requests("/svg").size(), 1);
}

TEST(ImageRepositories, LowerRepositoriesAndReleasedRepositories) {
    Fixture fixture;
    fixture.server.route("/html", StubResponse::bytes("<html/>", "text/html"));
    const auto lower = std::make_shared<RecordingRepository>();
    const auto network = std::make_shared<NetworkImageRepository>(fixture.cache, fixture.session, lower);
    ImageAnswer answer;
    network->get(fixture.address(QStringLiteral("/html")), answer.completion());
    // The HTML page cannot be decoded, so the network repository turns to the lower one. A 1 x 1
    // picture can only be the recorder's.
    EXPECT_EQ(answer.wait()->size(), QSize(1, 1));
    EXPECT_EQ(lower->asked, QList<QString>{fixture.address(QStringLiteral("/html"))});
    // No request for "x" was made before, yet the cancel is passed down to the lower repository.
    CacheImageRepository(fixture.cache, lower).cancel(QStringLiteral("x"));
    EXPECT_EQ(lower->cancelled, QList<QString>{QStringLiteral("x")});

    // Released while downloading: the caller still gets the picture, the cache is not written.
    StubResponse slow = StubResponse::bytes(fixtures::png(2, 3), "image/png");
    slow.delay = 150ms;
    fixture.server.route("/slow.png", slow);
    ImageAnswer orphan;
    {
        // The block gives up the test's only handle while the reply is still 150 ms away, so the
        // download outlasts it.
        auto released = std::make_shared<NetworkImageRepository>(fixture.cache, fixture.session, nullptr);
        released->get(fixture.address(QStringLiteral("/slow.png")), orphan.completion());
    }
    EXPECT_EQ(orphan.wait()->size(), QSize(2, 3));
    EXPECT_FALSE(fixture.cache->object(fixture.address(QStringLiteral("/slow.png"))));
}

TEST(ImageDecoding, RefusesPicturesBeyondTheMemoryLimit) {
    EXPECT_TRUE(ImageDecoding::decode(fixtures::png(100, 100)));
    // At four bytes a pixel the picture needs 100 * 100 * 4 = 40000 bytes, and the limit of 39999
    // is one short. The same picture passes above under the default limit.
    EXPECT_FALSE(ImageDecoding::decode(fixtures::png(100, 100), 100 * 100 * 4 - 1));
    EXPECT_FALSE(ImageDecoding::decode(hugePngHeader(60000, 60000)));
    // Empty input gives an empty result, as a refused picture does.
    EXPECT_FALSE(ImageDecoding::decode(QByteArray()));
}
