// The cover lookup: the book page address, reading the volume id out of a page with the HTML parser,
// and the downloads against a stand-in web site (the request, failures, timeouts, size and concurrency).

#include "kit/transfer/CoverLookup.h"
#include "HeldSite.h"
#include "TestPrinters.h"
#include "TransferTestSupport.h"
#include "platform/core/UserDefaults.h"
#include "support/StubHttpServer.h"
#include "support/TestEnvironment.h"

#include <QElapsedTimer>
#include <algorithm>
#include <gtest/gtest.h>
#include <mutex>

using shelvara::CoverLookup;
using shelvara::CoverLookupLimits;
using shelvara::CoverLookupSettings;
using testsupport::StubHttpServer;
using testsupport::StubResponse;
using namespace transfertest;

namespace {

// Both fixed addresses share one host, so in the page tests the outcome depends on the HTML alone.
// The page address also gives the relative picture address in the table below its host.
const QUrl pageAddress(QStringLiteral("https://books.google.com/books?vid=ISBN9780441013593"));
const QUrl contentAddress(QStringLiteral("https://books.google.com"));

// Encodes the markup as UTF-8, so a page in another encoding can't go through here. The ISO-8859-1
// test passes its raw bytes to volumeId directly.
std::optional<QString> idOf(const QString& html) {
    return CoverLookup::volumeId(html.toUtf8(), pageAddress, contentAddress);
}

// Turns the callback into a blocking call by way of a promise. A promise takes a value only once
// and throws on a second set_value, so the counter lets just the first answer through.
std::optional<QString> lookup(CoverLookup& covers, const QString& isbn) {
    std::promise<std::optional<QString>> promise;
    auto future = promise.get_future();
    std::atomic<int> calls = 0;
    covers.lookup(isbn, [&](std::optional<QString> id) {
        if (calls.fetch_add(1) == 0)
            promise.set_value(std::move(id));
    });
    // The bounded wait turns a lookup that never answers into a test failure instead of a hang.
    // The nullopt returned here is also what the failure tests expect, so ADD_FAILURE is what
    // tells the two apart.
    if (future.wait_for(testsupport::patience) != std::future_status::ready) {
        ADD_FAILURE() << "the lookup never completed";
        return std::nullopt;
    }
    return future.get();
}

// Both addresses must point at the stub: the page is fetched from the first, and the pictures in
// it, written with the stub's own address, are accepted only if they match the second.
CoverLookupSettings stubSettings(const StubHttpServer& server) {
    CoverLookupSettings settings;
    settings.webAddress = QUrl(server.baseAddress());
    settings.contentAddress = QUrl(server.baseAddress());
    return settings;
}

} // namespace

TEST(CoverLookupPage, VolumeIdOfTheFirstFrontCoverPicture) {
    struct Case {
        const char* name;
        QString html;
        std::optional<QString> expected;
    };
    // Ends in "id=", so each case appends its id directly: "%1&id=V2" becomes "id=&id=V2", whose
    // first id is empty and is passed over. One arg call replaces every %1 but leaves higher
    // markers alone, so the "%3Cb%3E" in a case below survives as percent-encoding for "<b>",
    // which is no volume id.
    const QString cover = QStringLiteral("https://books.google.com/books/content?id=");
    const std::vector<Case> cases = {
        {"site page: logo, back cover, then the front cover",
         QString::fromUtf8(bookPage(contentAddress.toString(), "B1hSG45JCX4C")),
         QStringLiteral("B1hSG45JCX4C")},
        {"relative address on the page's host",
         QStringLiteral("<img src=\"/books/content?id=Rel_1-x&printsec=frontcover\">"),
         QStringLiteral("Rel_1-x")},
        {"plain http link to the same host",
         QStringLiteral("<img src=\"http://books.google.com/books/content?id=H1&printsec=frontcover\">"),
         QStringLiteral("H1")},
        {"first id item with a value",
         QStringLiteral("<img src=\"%1&id=V2&printsec=frontcover\">").arg(cover), QStringLiteral("V2")},
        {"another host is no cover",
         QStringLiteral("<img src=\"https://evil.example/books/content?id=E1&printsec=frontcover\">"),
         std::nullopt},
        {"the host only inside the query is no cover",
         QStringLiteral("<img src=\"https://evil.example/?u=%1E2&printsec=frontcover\">").arg(cover),
         std::nullopt},
        {"an id that is not a volume id is passed over",
         QStringLiteral("<img src=\"%1%3Cb%3E&printsec=frontcover\"><img src=\"%1OK1&printsec=frontcover\">")
             .arg(cover),
         QStringLiteral("OK1")},
        {"no front cover marker", QStringLiteral("<img src=\"%1X1&printsec=backcover\">").arg(cover),
         std::nullopt},
        {"text that only looks like a picture",
         QStringLiteral("<p>&lt;img src=\"%1T1&amp;printsec=frontcover\"&gt;</p><script>document.write('<img "
                        "src=\"%1T2&printsec=frontcover\">');</script>"
                        "<!-- <img src=\"%1T3&printsec=frontcover\"> -->")
             .arg(cover),
         std::nullopt},
        {"picture without address", QStringLiteral("<img><img src=\"\">"), std::nullopt},
        {"empty page", QString(), std::nullopt},
        {"not HTML at all", QStringLiteral("\x01\x02 {\"json\": true}"), std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(idOf(c.html), c.expected) << c.name;
}

// The bytes \xe9 and \xfc are é and ü in the declared ISO-8859-1 but don't form valid UTF-8 here.
// The &amp; in the picture address must also be decoded to & before printsec counts as a query
// item of its own.
TEST(CoverLookupPage, PageInAnotherEncodingWithNonAsciiLettersStillGivesTheCover) {
    // The literal is split after \xfc because a hex escape runs on as long as hex digits follow,
    // and the "be" of "ber" would be taken into it.
    QByteArray page =
        "<html><head><meta charset=\"iso-8859-1\"></head><body><p>Caf\xe9 \xfc"
        "ber</p><img src=\"https://books.google.com/books/content?id=L1&amp;printsec=frontcover\">"
        "</body></html>";
    EXPECT_EQ(CoverLookup::volumeId(page, pageAddress, contentAddress), QStringLiteral("L1"));
}

TEST(CoverLookupPage, BookPageAddress) {
    CoverLookupSettings settings;
    // No session is needed, as pageUrl only builds an address and downloads nothing.
    CoverLookup covers(nullptr, settings);
    EXPECT_EQ(covers.pageUrl(QStringLiteral("9780441013593")),
              QUrl(QStringLiteral("https://books.google.com/books?vid=ISBN9780441013593")));
    EXPECT_EQ(covers.pageUrl(QStringLiteral("044100556X")),
              QUrl(QStringLiteral("https://books.google.com/books?vid=ISBN044100556X")));
    // An empty ISBN gives no address at all, rather than one that ends in a bare "ISBN".
    EXPECT_FALSE(covers.pageUrl(QString()).has_value());

    // The web address may carry a path of its own: "/mirror/" and "books" join to "/mirror/books",
    // with a single slash between them. The changed settings go into a new CoverLookup each time.
    settings.webAddress = QUrl(QStringLiteral("http://127.0.0.1:8080/mirror/"));
    EXPECT_EQ(CoverLookup(nullptr, settings).pageUrl(QStringLiteral("1")),
              QUrl(QStringLiteral("http://127.0.0.1:8080/mirror/books?vid=ISBN1")));
    // A file address isn't a web address, so no page address comes of it, even with an ISBN given.
    settings.webAddress = QUrl(QStringLiteral("file:///etc/passwd"));
    EXPECT_FALSE(CoverLookup(nullptr, settings).pageUrl(QStringLiteral("1")).has_value());
}

TEST(CoverLookupPage, HostsComeFromThePreferences) {
    // A new temporary folder holds no preferences file, so the first read shows the built-in
    // addresses.
    platform::UserDefaults defaults(testsupport::makeTempDir() + QStringLiteral("/prefs.json"));
    CoverLookupSettings settings = CoverLookupSettings::fromDefaults(defaults);
    EXPECT_EQ(settings.webAddress, QUrl(QStringLiteral("https://books.google.com")));
    EXPECT_EQ(settings.contentAddress, QUrl(QStringLiteral("https://books.google.com")));

    // The two preferences are judged separately: the http address is taken over, while the
    // javascript one is refused and its default stays in force.
    defaults.set(QString(CoverLookupSettings::webAddressKey), QStringLiteral("http://127.0.0.1:9/"));
    defaults.set(QString(CoverLookupSettings::contentAddressKey), QStringLiteral("javascript:alert(1)"));
    settings = CoverLookupSettings::fromDefaults(defaults);
    EXPECT_EQ(settings.webAddress, QUrl(QStringLiteral("http://127.0.0.1:9/")));
    EXPECT_EQ(settings.contentAddress, QUrl(QStringLiteral("https://books.google.com")));
}

TEST(CoverLookupDownload, AsksTheBookPageAndAnswersTheVolume) {
    StubHttpServer server;
    server.route("/books", StubResponse::bytes(bookPage(server.baseAddress(), "B1hSG45JCX4C"), "text/html"));
    auto covers =
        std::make_shared<CoverLookup>(std::make_shared<platform::UrlSession>(), stubSettings(server));

    EXPECT_EQ(lookup(*covers, QStringLiteral("9780441013593")), QStringLiteral("B1hSG45JCX4C"));
    const auto requests = server.requests();
    // Exactly one request: the volume id is read from the page itself, and no picture is fetched.
    // The assertion must also hold before requests[0] is read.
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, "/books?vid=ISBN9780441013593");
}

TEST(CoverLookupDownload, FailuresGiveNoVolume) {
    StubHttpServer server;
    // A page that would give a volume id, so the 404 and 500 cases can only fail on their status.
    const QByteArray page = bookPage(server.baseAddress(), "B1hSG45JCX4C");
    CoverLookupLimits limits;
    // The limits are short so that the case without an answer ends quickly: the stall timeout of
    // 300 ms falls well within the two-second deadline.
    limits.stallTimeout = std::chrono::milliseconds(300);
    limits.deadline = std::chrono::seconds(2);
    limits.maximumPageBytes = 64 * 1024;
    auto covers =
        std::make_shared<CoverLookup>(std::make_shared<platform::UrlSession>(), stubSettings(server), limits);

    struct Case {
        const char* name;
        StubResponse response;
    };
    // Never answers while the test runs: only the lookup's own limits can end the wait for it.
    StubResponse slow = StubResponse::bytes(page, "text/html");
    slow.delay = std::chrono::minutes(10);
    StubResponse dropped;
    dropped.dropConnection = true;
    QByteArray huge = page;
    // The padding of 204,800 bytes alone exceeds the cap of 65,536. It comes after the valid page,
    // so the cover is there to be found and only the size rules it out.
    huge.append(QByteArray(200 * 1024, ' '));
    const std::vector<Case> cases = {
        {"not found", StubResponse::bytes(page, "text/html", 404)},
        {"server error", StubResponse::bytes(page, "text/html", 500)},
        {"connection dropped", dropped},
        {"no answer within the timeout", slow},
        {"page larger than the cap", StubResponse::bytes(huge, "text/html")},
        {"empty page", StubResponse::bytes({}, "text/html")},
    };
    // One CoverLookup goes through all the cases with the same ISBN, so each lookup after the
    // first also runs on an object that has just failed.
    for (const Case& c : cases) {
        server.route("/books", c.response);
        EXPECT_EQ(lookup(*covers, QStringLiteral("9780441013593")), std::nullopt) << c.name;
    }
}

TEST(CoverLookupDownload, NoMoreThanTheAllowedDownloadsAtOnce) {
    StubHttpServer server;
    constexpr auto answerDelay = std::chrono::milliseconds(300);
    std::mutex mutex;
    std::vector<qint64> arrivals;
    QElapsedTimer clock;
    clock.start();
    const QByteArray page = bookPage(server.baseAddress(), "B1hSG45JCX4C");
    server.route("/books", [&](const testsupport::StubRequest&) {
        {
            std::lock_guard lock(mutex);
            // Taken when the request is handled, before the answer's delay is set, so it marks the
            // start of a download and not its end.
            arrivals.push_back(clock.elapsed());
        }
        StubResponse response = StubResponse::bytes(page, "text/html");
        response.delay = answerDelay;
        return response;
    });
    CoverLookupLimits limits;
    limits.maximumDownloads = 3;
    auto covers =
        std::make_shared<CoverLookup>(std::make_shared<platform::UrlSession>(), stubSettings(server), limits);

    constexpr int lookups = 9;
    std::atomic<int> found = 0;
    std::atomic<int> done = 0;
    for (int i = 0; i < lookups; ++i) {
        // Each lookup gets an ISBN of its own, from 9780000000000 to 9780000000008, so no two ask
        // for the same page.
        covers->lookup(QString::number(9780000000000LL + i), [&](std::optional<QString> id) {
            // The match is counted before done goes up, so once done reaches nine, found is final
            // too.
            if (id == u"B1hSG45JCX4C")
                ++found;
            ++done;
        });
    }
    ASSERT_TRUE(testsupport::waitUntil([&] { return done == lookups; }, testsupport::patience));
    EXPECT_EQ(found, lookups);
    std::lock_guard lock(mutex);
    ASSERT_EQ(arrivals.size(), size_t(lookups));
    // In order of time, entry i + 3 had to wait for a place among the three downloads. With first
    // arrivals near 0 ms, the fourth is due at about 300 ms, and 270 ms is enough to pass, which
    // leaves 30 ms for timer inaccuracy.
    std::sort(arrivals.begin(), arrivals.end());
    // A fourth request can only arrive once one of the first three has been answered.
    for (size_t i = 0; i + limits.maximumDownloads < arrivals.size(); ++i)
        EXPECT_GE(arrivals[i + limits.maximumDownloads] - arrivals[i], answerDelay.count() - 30) << i;
}

TEST(CoverLookupDownload, CancelAnswersEveryLookupWithoutWaitingForTheSite) {
    StubHttpServer server;
    // The site holds every page back until the test has checked the answers.
    HeldSite held(server);
    CoverLookupLimits limits;
    limits.maximumDownloads = 2;
    auto covers =
        std::make_shared<CoverLookup>(std::make_shared<platform::UrlSession>(), stubSettings(server), limits);
    std::mutex mutex;
    std::vector<CoverLookup::Answer::Kind> answers;
    const auto ask = [&](int i) {
        covers->lookupWithAnswer(QString::number(9780000000000LL + i), [&](CoverLookup::Answer answer) {
            std::lock_guard lock(mutex);
            answers.push_back(answer.kind);
        });
    };
    // Two downloads under way, two waiting for them.
    for (int i = 0; i < 4; ++i)
        ask(i);
    // Cancelling only after a request has reached the site makes sure that at least one download
    // is really under way.
    ASSERT_TRUE(server.waitForRequests(1));
    covers->cancel();
    // Asked after the cancel, this lookup must be answered as well, which makes the fifth answer.
    ask(4);
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            std::lock_guard lock(mutex);
            return answers.size() == 5;
        },
        testsupport::patience));
    std::lock_guard lock(mutex);
    EXPECT_EQ(std::count(answers.begin(), answers.end(), CoverLookup::Answer::Kind::unreachable), 5);
    // The waiting lookups must not start downloads once cancelled. The bound is an upper one
    // because the test waited for one request only, and the second may not have reached the site
    // before the cancel.
    EXPECT_LE(server.requestCount(), limits.maximumDownloads);
}
