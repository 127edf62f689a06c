/*
 * Drives the barcode decoder and the presenter of the scanner screen without a camera. The decoder
 * is fed pictures drawn by the capture fixture and must give back the encoded text, or nothing.
 * The presenter gets codes through didScan, asks a catalogue backed by a stub server, and reports
 * to two recording fakes: the view logs loading calls and alerts, the flow logs opened books and
 * dismissals. Answers arrive asynchronously, so a test sets the route first, scans, then waits on
 * what the fakes or the server recorded before it checks anything else.
 */
#include "CaptureFixture.h"
#include "InsertFixture.h"
#include "app/insert/capture/BarCodeScannerPresenter.h"
#include "app/insert/capture/BarcodeDecoder.h"
#include "kit/remote/QueryEncoding.h"

#include <QPainter>
#include <gtest/gtest.h>

using namespace inserttest;
using capturetest::Symbology;

namespace {

// The screen of the scanner as the presenter sees it: the loading indicator comes and goes at once.
class FakeScannerView : public BarCodeScannerViewProtocol {
public:
    // Holds the loading and scanning calls in the order they came, so a test can compare the whole
    // sequence. Alerts are not logged here but counted in alerts.
    QStringList calls;
    std::optional<QString> alertMessage;
    std::vector<platform::AlertAction> alertActions;
    int alerts = 0;

    void tearDown() override {}
    void startScanning() override { calls << u"startScanning"_qs; }
    void showLoading(std::function<void()> completion) override {
        calls << u"showLoading"_qs;
        // Runs the presenter's continuation inside the call itself; a completion that was dropped
        // would leave whatever the presenter does after the indicator undone.
        if (completion)
            completion();
    }
    void hideLoading(std::function<void()> completion) override {
        calls << u"hideLoading"_qs;
        if (completion)
            completion();
    }
    void showAlert(const std::optional<QString>&, const std::optional<QString>& message,
                   const std::vector<platform::AlertAction>& actions, platform::AlertStyle) override {
        // The count grows with each alert, while message and actions are overwritten, so they
        // describe the latest alert. The tests wait on the count to know which alert they are
        // looking at.
        ++alerts;
        alertMessage = message;
        alertActions = actions;
    }
    QStringList actionTitles() const {
        QStringList titles;
        for (const auto& action : alertActions)
            titles << action.title;
        return titles;
    }
    // Presses the button whose title is the localized text of the key. The handler runs before
    // choose returns. A key that matches no button does nothing, so the expectation after the call
    // is what notices a missing button.
    void choose(const QString& key) {
        for (const auto& action : alertActions)
            if (action.title == platform::Localized::string(key) && action.handler)
                action.handler();
    }
};

// Records what the presenter asks of the flow: copies of the books to open, and how often the flow
// was told to end.
class FakeScanning : public Scanning {
public:
    std::vector<Book> shown;
    int dismissed = 0;
    void showDetail(const Book& book) override { shown.push_back(book); }
    void dismiss() override { ++dismissed; }
};

// Members are initialised in the order of declaration, and the presenter takes the library's
// catalogue and the flow, so both must stand above it.
struct ScannerFixture {
    Library library;
    std::shared_ptr<FakeScanning> flow = std::make_shared<FakeScanning>();
    std::shared_ptr<FakeScannerView> view = std::make_shared<FakeScannerView>();
    std::shared_ptr<BarCodeScannerPresenter> presenter =
        std::make_shared<BarCodeScannerPresenter>(library.catalogue, flow);

    ScannerFixture() { presenter->attach(view); }
    // Expected texts go through the same lookup as the presenter's own, which keeps the tests
    // independent of the language they run in.
    QString text(const char* key) const { return platform::Localized::string(QString::fromLatin1(key)); }
};

// The code drawn somewhere in a larger frame, as a camera sees it.
QImage inFrame(const QImage& code, QSize frame, QPoint at) {
    QImage image(frame, QImage::Format_RGB32);
    // A new QImage has uninitialised pixels, so the background must be filled before drawing. A
    // null code then draws nothing, which is how the blank frame case gets a picture of plain
    // background.
    image.fill(QColor(120, 110, 100));
    QPainter painter(&image);
    painter.drawImage(at, code);
    return image;
}

} // namespace

TEST(BarcodeDecoder, ReadsTheBookCodesInAnyPixelFormat) {
    struct Case {
        const char* name;
        QImage picture;
        std::optional<QString> expected;
    };
    // A complete EAN-13 with a valid check digit: the weighted sum of the first twelve digits is
    // 121, and 9 brings it to 130.
    const QString isbn = u"9780747532699"_qs;
    const QImage ean13 = capturetest::barcodeImage(Symbology::ean13, isbn, QSize(400, 160));
    // The replacement is exactly 20 characters long, so the text stays at 1200. Its spaces,
    // hyphens and ampersand show that PDF417 content comes back unchanged, not just digits.
    const QString longText = QString(1200, u'x').replace(0, 20, u"ISBN 978-0-14-0449&q"_qs);
    // Both framed codes lie wholly inside their frames: 400 x 160 at (430, 280) ends at (830, 440)
    // within 1280 x 720. In the RGB888 case a row holds 501 * 3 = 1503 bytes, which QImage rounds
    // up to 1504, so a reader that took rows as tightly packed would slip one byte further with
    // each row.
    const Case cases[] = {
        {"EAN-13", ean13, isbn},
        {"EAN-13 in a camera frame", inFrame(ean13, QSize(1280, 720), QPoint(430, 280)), isbn},
        {"EAN-13 as grey bytes", ean13.convertToFormat(QImage::Format_Grayscale8), isbn},
        {"EAN-13 with alpha", ean13.convertToFormat(QImage::Format_ARGB32_Premultiplied), isbn},
        // Three bytes a pixel and an odd width: rows are padded.
        {"EAN-13 in RGB888", inFrame(ean13, QSize(501, 301), QPoint(50, 70)).convertToFormat(QImage::Format_RGB888),
         isbn},
        {"EAN-8", capturetest::barcodeImage(Symbology::ean8, u"96385074"_qs, QSize(300, 140)), u"96385074"_qs},
        {"PDF417", capturetest::barcodeImage(Symbology::pdf417, u"9780140449136"_qs, QSize(500, 200)),
         u"9780140449136"_qs},
        {"PDF417 with a kilobyte of text", capturetest::barcodeImage(Symbology::pdf417, longText, QSize(1400, 900)),
         longText},
        {"a blank frame", inFrame(QImage(), QSize(640, 480), QPoint()), std::nullopt},
        {"a null picture", QImage(), std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BarcodeDecoder::decode(c.picture), c.expected) << c.name;
}

TEST(BarCodeScannerPresenter, AFoundBookOpensTheFirstOfTheList) {
    ScannerFixture fixture;
    fixture.library.server.route("/books/v1/volumes",
                                 testsupport::StubResponse::json(volumes(
                                     {{u"g1"_qs, u"Harry Potter"_qs, u"9780747532699"_qs}, {u"g2"_qs, u"Other"_qs}})));
    fixture.presenter->didScan(u"9780747532699"_qs);
    // The lookup answers later, and this must be a fatal check: front() on an empty vector below
    // would be undefined.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !fixture.flow->shown.empty(); }));
    ASSERT_EQ(fixture.flow->shown.size(), 1u);
    EXPECT_EQ(fixture.flow->shown.front().title, u"Harry Potter"_qs);
    EXPECT_EQ(fixture.library.queries(), QStringList{u"isbn:9780747532699"_qs});
    // The exact list also shows that startScanning was not called after the hit.
    EXPECT_EQ(fixture.view->calls, (QStringList{u"showLoading"_qs, u"hideLoading"_qs}));
    EXPECT_EQ(fixture.view->alerts, 0);
}

// An unsuccessful ISBN lookup and a failing server must look the same to the reader, so both cases
// run through the same steps.
TEST(BarCodeScannerPresenter, AMissOffersATextSearchAndASecondMissEndsTheFlow) {
    struct Case {
        const char* name;
        testsupport::StubResponse isbnAnswer;
    };
    const Case cases[] = {
        {"nothing found", testsupport::StubResponse::json(volumes({}))},
        {"the catalogue fails", testsupport::StubResponse::text(500)},
    };
    for (const Case& c : cases) {
        // A fresh fixture for each case starts the alert and dismissal counts at zero, which the
        // waits on exactly 1 and then 2 rely on.
        ScannerFixture fixture;
        fixture.library.server.route("/books/v1/volumes", c.isbnAnswer);
        fixture.presenter->didScan(u"96385074"_qs);
        ASSERT_TRUE(testsupport::waitUntil([&] { return fixture.view->alerts == 1; })) << c.name;
        EXPECT_EQ(fixture.view->alertMessage, fixture.text("IsbnNotFoundMessage")) << c.name;
        EXPECT_EQ(fixture.view->actionTitles(), (QStringList{fixture.text("Cancel"), fixture.text("Search")}));

        // "Search" asks again with the code as text; nothing found then: "Ok" ends the flow.
        fixture.library.server.route("/books/v1/volumes", testsupport::StubResponse::json(volumes({})));
        fixture.view->choose(u"Search"_qs);
        ASSERT_TRUE(testsupport::waitUntil([&] { return fixture.view->alerts == 2; })) << c.name;
        // The second query is the code in quotation marks and without the isbn: prefix, so it is a
        // different search and not a repeat of the first.
        EXPECT_EQ(fixture.library.queries().last(), u"\"96385074\""_qs) << c.name;
        EXPECT_EQ(fixture.view->alertMessage, fixture.text("BarCodeBookNotFound")) << c.name;
        EXPECT_EQ(fixture.flow->dismissed, 0);
        fixture.view->choose(u"Ok"_qs);
        // No queue is drained here: "Ok" dismisses within the handler, unlike "Cancel" further
        // down.
        EXPECT_EQ(fixture.flow->dismissed, 1) << c.name;
        EXPECT_TRUE(fixture.flow->shown.empty()) << c.name;
    }

    // "Search" that finds a book opens it; "Cancel" ends the flow on a later turn of the main queue.
    ScannerFixture found;
    found.library.server.route("/books/v1/volumes", testsupport::StubResponse::json(volumes({})));
    found.presenter->didScan(u"5012345678900"_qs);
    ASSERT_TRUE(testsupport::waitUntil([&] { return found.view->alerts == 1; }));
    found.library.server.route("/books/v1/volumes",
                               testsupport::StubResponse::json(volumes({{u"g9"_qs, u"Found by name"_qs}})));
    found.view->choose(u"Search"_qs);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !found.flow->shown.empty(); }));
    EXPECT_EQ(found.flow->shown.front().title, u"Found by name"_qs);
    // Raises the first alert directly, since the search before it ended in a hit and left no alert
    // with "Cancel" to press.
    found.presenter->showIsbnNotFoundAlert(u"5012345678900"_qs);
    found.view->choose(u"Cancel"_qs);
    // Still zero straight after the press: the dismissal is queued, and draining the main queue
    // lets it run.
    EXPECT_EQ(found.flow->dismissed, 0);
    testsupport::drainMainQueue();
    EXPECT_EQ(found.flow->dismissed, 1);
}

TEST(BarCodeScannerPresenter, ACodeIsCappedAndEncodedBeforeItReachesTheCatalogue) {
    ScannerFixture fixture;
    fixture.library.server.route("/books/v1/volumes", testsupport::StubResponse::json(volumes({})));
    // A PDF417 code may carry anything: parameters of its own, a fragment, a kilobyte of text.
    const QString code = u"978&key=stolen&q=evil#x "_qs + QString(1000, u'9');
    fixture.presenter->didScan(code);
    ASSERT_TRUE(fixture.library.server.waitForRequests(1));
    const auto request = fixture.library.server.requests().front();
    QStringList names;
    // Looks at the names before any decoding. Were the ampersand in the code sent as it is, the
    // query would split there and a second q would turn up.
    for (const auto& [name, value] : request.rawQueryItems())
        names << QString::fromLatin1(name);
    EXPECT_EQ(names.count(u"q"_qs), 1);
    EXPECT_FALSE(request.query.contains("key=stolen"));
    EXPECT_FALSE(request.target.contains('#'));
    // The cap applies to the code alone and the prefix is added afterwards, so the full query is
    // five characters longer than the maximum.
    EXPECT_EQ(fixture.library.queries(), QStringList{u"isbn:"_qs + QueryEncoding::capped(code)});
    EXPECT_EQ(QueryEncoding::capped(code).size(), QueryEncoding::maximumQueryLength);
    // Waits for the miss to be reported, so the lookup has run its course before the fixture is
    // destroyed.
    EXPECT_TRUE(testsupport::waitUntil([&] { return fixture.view->alerts == 1; }));
}

TEST(BarCodeScannerPresenter, EachCameraAlertIsShownOnceAndAnswersAfterTheScreenWentAreDropped) {
    ScannerFixture fixture;
    fixture.presenter->showCameraPermissionAlert();
    fixture.presenter->showCameraPermissionAlert();
    EXPECT_EQ(fixture.view->alerts, 1);
    EXPECT_EQ(fixture.view->alertMessage, fixture.text("CameraPermissionNotGranted"));
    EXPECT_EQ(fixture.view->actionTitles(), QStringList{fixture.text("Ok")});
    fixture.view->choose(u"Ok"_qs);
    EXPECT_EQ(fixture.flow->dismissed, 0); // the scanner stays open without a picture

    fixture.presenter->showSetupNotCompletedAlert();
    fixture.presenter->showSetupNotCompletedAlert();
    // Each kind of alert is held back separately: the permission alert shown earlier does not
    // suppress this one, but its own repeat is, so the count goes from 1 to 2.
    EXPECT_EQ(fixture.view->alerts, 2);
    EXPECT_EQ(fixture.view->alertMessage, fixture.text("BarCodeBookSetupNotCompleted"));
    fixture.view->choose(u"Ok"_qs);
    EXPECT_EQ(fixture.flow->dismissed, 1);

    // A lookup under way when the screen goes shows nothing and opens nothing.
    fixture.library.server.route(
        "/books/v1/volumes", testsupport::StubResponse::json(volumes({{u"g1"_qs, u"Late"_qs}})));
    fixture.presenter->didScan(u"9780747532699"_qs);
    // The screen goes before the answer can be handled. The request is still sent, as the wait
    // below shows; it is the answer that must have no effect.
    fixture.presenter->detachView();
    ASSERT_TRUE(fixture.library.server.waitForRequests(1));
    // The expected result is that nothing happens, so there is no condition to wait for; settling
    // gives a late answer its chance to show up.
    testsupport::settle();
    EXPECT_TRUE(fixture.flow->shown.empty());
    EXPECT_EQ(fixture.view->alerts, 2);
    // Without a screen there is nothing to scan into: no second search (the first one's request for the
    // found volume's details may still come, at its own pace).
    fixture.presenter->didScan(u"9780747532699"_qs);
    testsupport::settle();
    const auto requests = fixture.library.server.requests();
    // The question mark picks out searches, as a request for one volume's details has a longer
    // path in its place. One search in total means the scan after detachView sent none.
    EXPECT_EQ(std::count_if(requests.begin(), requests.end(),
                            [](const auto& request) { return request.target.startsWith("/books/v1/volumes?"); }),
              1);
}
