/*
 * Drives the capture screens from the crop arithmetic up to whole flows: scanning a book, turning
 * a photographed page into a description, and picking and cropping a cover. The flow tests install
 * a fake camera or desktop first, open a screen through its coordinator, feed it a frame or a
 * file, and then look at the child coordinators, the sheet stack and the resulting book. Work that
 * finishes on a later turn is waited for with waitUntil or settle, while checks placed directly
 * after a call demand that the effect is already there. Screens that were opened are closed or
 * torn down before their host goes.
 */
#include "CaptureFixture.h"
#include "InsertFixture.h"
#include "app/details/DetailCoordinator.h"
#include "app/insert/capture/BarCodeScannerViewController.h"
#include "app/insert/capture/CropGeometry.h"
#include "app/insert/capture/CropImageView.h"
#include "app/insert/capture/ImageEditingCoordinator.h"
#include "app/insert/capture/ImageEditingViewController.h"
#include "app/insert/capture/ImageRecognizingCoordinator.h"
#include "app/insert/capture/ImageRecognizingViewController.h"
#include "app/insert/capture/ScanCoordinator.h"
#include "app/lists/NavigateCoordinator.h"
#include "app/shell/books/SearchableBookListCollectionViewController.h"
#include "app/shell/controls/PlaceholderTextView.h"
#include "kit/model/Preferences.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/DesktopServices.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace inserttest;
using capturetest::Symbology;

namespace {

// A picture of four coloured quarters: red, green / blue, yellow.
QImage quarters(QSize size) {
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    const int w = size.width() / 2;
    const int h = size.height() / 2;
    painter.fillRect(0, 0, w, h, Qt::red);
    // The right and lower quarters take the remainder, so an odd size leaves no unpainted strip: a
    // width of 5 is split into 2 and 3.
    painter.fillRect(w, 0, size.width() - w, h, Qt::green);
    painter.fillRect(0, h, w, size.height() - h, Qt::blue);
    painter.fillRect(w, h, size.width() - w, size.height() - h, Qt::yellow);
    return image;
}

// A photograph of a book lying on a table, as a reader would crop its cover from.
QImage bookOnATable() {
    QImage image(1200, 900, QImage::Format_RGB32);
    image.fill(QColor(150, 111, 74));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF cover(430, 150, 400, 600);
    // The shadow is painted first, so the cover hides all of it but a strip 10 wide on the right
    // and 12 high below.
    painter.fillRect(cover.translated(10, 12), QColor(0, 0, 0, 70));
    painter.fillRect(cover, QColor(24, 54, 96));
    painter.setPen(QColor(236, 220, 180));
    QFont font(QStringLiteral("DejaVu Serif"));
    font.setPixelSize(52);
    painter.setFont(font);
    painter.drawText(cover.adjusted(20, 120, -20, 0), Qt::AlignHCenter | Qt::AlignTop, u"PIRANESI"_qs);
    font.setPixelSize(28);
    painter.setFont(font);
    painter.drawText(cover.adjusted(20, 0, -20, -60), Qt::AlignHCenter | Qt::AlignBottom, u"Susanna Clarke"_qs);
    return image;
}

// Each channel may differ by up to 8, which lets slight blending from scaling pass but still tells
// the four quarters apart.
bool near(const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) <= 8 && std::abs(a.green() - b.green()) <= 8 &&
           std::abs(a.blue() - b.blue()) <= 8;
}

// Sends press, move and release straight to the view, each handled before the next. The move names
// no changed button but has the left one held, as Qt reports a drag, and the release has none
// held. A single move covers the whole way, so the view sees the full distance at once.
void drag(QWidget* view, QPoint from, QPoint to) {
    QMouseEvent press(QEvent::MouseButtonPress, from, view->mapToGlobal(from), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(view, &press);
    QMouseEvent move(QEvent::MouseMove, to, view->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, to, view->mapToGlobal(to), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(view, &release);
}

// The screen's sheet with the sheet opened over it (an alert) drawn in its middle, as the reader sees them.
void saveWithSheet(platform::ViewController& screen, const std::shared_ptr<platform::ViewController>& over,
                   const QString& name) {
    // Work already waiting in the main queue is run first, so that the picture shows its result.
    testsupport::drainMainQueue();
    QWidget* window = screen.navigationController() && screen.navigationController()->sheetWindow()
                          ? screen.navigationController()->sheetWindow()
                          : screen.view()->window();
    QImage picture = window->grab().toImage();
    if (over && over->sheetWindow()) {
        QPainter painter(&picture);
        painter.fillRect(picture.rect(), QColor(0, 0, 0, 60));
        const QImage sheet = over->sheetWindow()->grab().toImage();
        // A grab is measured in device pixels and the painter works in points, so the size is
        // divided by the ratio: 800 pixels at ratio 2 take up 400 points.
        const QSizeF size = QSizeF(sheet.size()) / sheet.devicePixelRatio();
        // Half the spare width goes to the left of the sheet but only a third of the spare height
        // above it: a sheet 600 high in a window of 900 starts at 100.
        painter.drawImage(QPointF((window->width() - size.width()) / 2, (window->height() - size.height()) / 3),
                          sheet);
    }
    picture.save(testsupport::outputDir() + u'/' + name + u".png"_qs);
}

// Keeps every result instead of the last one, so a test can also see that nothing was handed on a
// second time.
struct EditorListener : ImageEditingCoordinatorDelegate {
    std::vector<QImage> finished;
    int cancelled = 0;
    void imageEditingDidFinish(const QImage& image) override { finished.push_back(image); }
    void imageEditingDidCancel() override { ++cancelled; }
};

// Gives the first running child of the type, or null when there is none, which is why callers
// assert the result before using it.
template <class T> std::shared_ptr<T> childOf(Coordinator& coordinator) {
    for (const auto& child : coordinator.childCoordinators())
        if (auto typed = std::dynamic_pointer_cast<T>(child))
            return typed;
    return nullptr;
}

} // namespace

TEST(CropGeometry, TheFrameIsMappedThroughThePictureAsItIsShown) {
    struct Case {
        const char* name;
        QSize picture;
        QSizeF view;
        double zoom;
        QPointF offset;
        QRectF frame;
        std::optional<QRect> expected;
    };
    const QRectF frame(200, 250, 200, 300);
    // In the first case 1200 × 1600 fits 600 × 800 at half size, two pixels to a point, so the
    // frame's 200, 250 becomes 400, 500. At zoom 2 the picture is shown at 1200 × 1600 about the
    // view's middle, starting at -300, -400 with one pixel to a point, which gives 500, 650. The
    // 300 × 200 picture is doubled and shown from y 200 to 600, so a frame starting at 500 keeps
    // only 100 points, or 50 pixels. In the taller case 50 / 0.3 is rounded to 167.
    const Case cases[] = {
        {"larger picture, zoom 1", {1200, 1600}, {600, 800}, 1, {}, frame, QRect(400, 500, 400, 600)},
        {"zoom 2 halves the cut", {1200, 1600}, {600, 800}, 2, {}, frame, QRect(500, 650, 200, 300)},
        {"zoom 0.5", {1200, 1600}, {600, 800}, 0.5, {}, frame, QRect(200, 200, 800, 1200)},
        {"moved picture", {1200, 1600}, {600, 800}, 1, {50, -100}, frame, QRect(300, 700, 400, 600)},
        {"smaller picture, enlarged to fit", {300, 200}, {600, 800}, 1, {}, frame, QRect(100, 25, 100, 150)},
        {"frame partly off the picture", {300, 200}, {600, 800}, 1, {}, QRectF(200, 500, 200, 300),
         QRect(100, 150, 100, 50)},
        {"frame wholly off the picture", {300, 200}, {600, 800}, 1, {}, QRectF(0, 650, 100, 100), std::nullopt},
        {"taller picture in a wider view", {1000, 2000}, {800, 600}, 1, {}, QRectF(300, 100, 150, 300),
         QRect(167, 333, 500, 1000)},
        {"no picture", {0, 0}, {600, 800}, 1, {}, frame, std::nullopt},
    };
    for (const Case& c : cases) {
        const QRectF shown = CropGeometry::displayedRect(QSizeF(c.picture), c.view, c.zoom, c.offset);
        EXPECT_EQ(CropGeometry::cropRect(c.picture, shown, c.frame), c.expected) << c.name;
    }
    // The frame has the cover's shape, in the middle of the view, as large as four fifths of it allow.
    EXPECT_EQ(CropGeometry::cropFrame(QSizeF(600, 800)), QRectF(300 - 640.0 / 3, 80, 1280.0 / 3, 640));
    // Here the width is the limit: four fifths of 300 is 240, the 2:3 shape makes the height 360,
    // and centring leaves 30 and 220. In the view above the height decides, with 640 giving a
    // width of about 427.
    EXPECT_EQ(CropGeometry::cropFrame(QSizeF(300, 800)), QRectF(30, 220, 240, 360));
}

TEST(CropGeometry, ZoomStepsAddUpAndStayWithinTheirBounds) {
    double zoom = 1;
    for (int i = 0; i < 10; ++i)
        zoom = CropGeometry::clampedZoom(zoom + CropGeometry::zoomStep);
    // The comparison is exact on purpose: ten repeated additions must not leave a rounding error,
    // or the buttons would stop just beside their bounds.
    EXPECT_EQ(zoom, 2.0);
    EXPECT_EQ(CropGeometry::clampedZoom(0.5 - CropGeometry::zoomStep), 0.5);
    EXPECT_EQ(CropGeometry::clampedZoom(10 + CropGeometry::zoomStep), 10.0);
    // NaN compares false with both bounds, so it needs an answer of its own, which is the unzoomed
    // 1.
    EXPECT_EQ(CropGeometry::clampedZoom(std::nan("")), 1.0);
}

TEST(CropEditor, ZoomAndPanCutTheCoverFromUnderTheFrame) {
    // The editor over a photograph, as the reader sees it.
    {
        // This host has its own block so that its window and editor are gone before the measured
        // part below builds another. The block is there for the screenshot and asserts only that a
        // picture was loaded.
        Host host(QSize(560, 700));
        auto listener = std::make_shared<EditorListener>();
        auto editor = std::make_shared<ImageEditingCoordinator>(bookOnATable(), host.navigation);
        editor->delegate = listener;
        editor->start();
        host.show();
        auto screen = editor->screen();
        ASSERT_TRUE(screen && screen->imageView()->hasImage());
        screen->plusDidTap();
        screen->plusDidTap();
        testsupport::saveScreenshot(&host.window, u"capture-crop-editor"_qs);
        screen->tearDown();
    }

    Host host(QSize(560, 700));
    auto listener = std::make_shared<EditorListener>();
    auto editor = std::make_shared<ImageEditingCoordinator>(quarters(QSize(600, 900)), host.navigation);
    editor->delegate = listener;
    editor->start();
    host.show();
    auto screen = editor->screen();
    ASSERT_TRUE(screen);
    CropImageView* view = screen->imageView();
    ASSERT_TRUE(view->hasImage());
    EXPECT_EQ(view->zoom(), 1.0);
    EXPECT_EQ(screen->navigationController()->isModalInPresentation(), true);

    // Ten steps of the plus button double the picture; the red quarter is then dragged under the frame.
    for (int i = 0; i < 10; ++i)
        screen->plusButton()->click();
    EXPECT_EQ(view->zoom(), 2.0);
    // At zoom 2 each quarter is as large as the whole picture was at zoom 1. The middle of the red
    // quarter therefore lies half the fitted width and height up and left of the view's centre,
    // and dragging by that much brings it under the middle of the frame.
    const QRectF fitted = CropGeometry::fittedRect(QSizeF(600, 900), QSizeF(view->size()));
    const QPoint middle = view->rect().center();
    drag(view, middle, middle + QPoint(int(fitted.width() / 2), int(fitted.height() / 2)));
    // The drag was cut to whole points by int(), so the offset may fall short by less than one.
    EXPECT_NEAR(view->offset().x(), fitted.width() / 2, 1);
    screen->saveDidTap();
    ASSERT_EQ(listener->finished.size(), 1u);
    const QImage cover = listener->finished.front();
    const QRectF frame = view->cropFrame();
    // Picture pixels per displayed point: 600 across 2 × the fitted width.
    const double perPoint = 600 / (fitted.width() * 2);
    // The cut is made in the picture's own pixels, not in displayed points. The margin of 1.5
    // allows for rounding at the edges.
    EXPECT_NEAR(cover.width(), frame.width() * perPoint, 1.5);
    EXPECT_NEAR(cover.height(), frame.height() * perPoint, 1.5);
    // Both the cut and the red quarter are upright rectangles, so two opposite red corners place
    // the whole cut inside the quarter.
    for (const QPoint corner : {QPoint(0, 0), QPoint(cover.width() - 1, cover.height() - 1)})
        EXPECT_TRUE(near(cover.pixelColor(corner), Qt::red)) << corner.x() << "," << corner.y();

    // The minus button stops at half size.
    for (int i = 0; i < 30; ++i)
        screen->minusDidTap();
    // From 2.0 fifteen steps of a tenth reach 0.5, so the other fifteen taps must change nothing.
    // The taps call the screen directly and so get past the disabled button.
    EXPECT_EQ(view->zoom(), 0.5);
    EXPECT_FALSE(screen->minusButton()->isEnabled());
    EXPECT_TRUE(screen->plusButton()->isEnabled());

    // A frame over none of the picture keeps the picture and says so; nothing is handed on.
    view->pan(QPointF(5000, 0));
    screen->saveDidTap();
    // The alert is looked for only after the queue has run, as it may be put up on a later turn.
    testsupport::drainMainQueue();
    auto alert = std::dynamic_pointer_cast<platform::AlertController>(screen->presentedViewController());
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->message(), platform::Localized::string(u"CropOutsidePicture"_qs));
    // Still the one cover from the first save: the failed one must not reach the listener.
    EXPECT_EQ(listener->finished.size(), 1u);
    EXPECT_TRUE(view->hasImage());
    alert->chooseAction(0);
    screen->cancelDidTap();
    EXPECT_EQ(listener->cancelled, 1);
    testsupport::settle();
    screen->tearDown();
}

TEST(CaptureFlows, TheScanEntryOpensTheScannerAndEachBookFoundItsDetails) {
    Preferences().setIsFirstLaunch(false);
    // Declared first and so destroyed last: the factory stays in place for as long as the app and
    // the host can ask for a camera.
    capturetest::CameraScope camera;
    App app;
    app.library.server.route("/books/v1/volumes",
                             testsupport::StubResponse::json(volumes({{u"g1"_qs, u"Piranesi"_qs, u"9781526622426"_qs}})));
    Host host(QSize(900, 700));
    auto library =
        std::make_shared<NavigateCoordinator>(host.navigation, app.factory, BookState::library, AppLinks::standard());
    library->start();
    host.show();

    library->scan();
    auto scan = childOf<ScanCoordinator>(*library);
    ASSERT_TRUE(scan);
    // The camera may start on a later turn than scan(), and deliver would refuse a frame before
    // that.
    ASSERT_TRUE(testsupport::waitUntil([&] { return camera.state->running; }));
    auto scanner = scan->scannerScreen();
    ASSERT_TRUE(scanner);
    EXPECT_EQ(camera.state->setUps, 1);
    EXPECT_EQ(scanner->messageLabel()->text(), platform::Localized::string(u"ScanBarCode"_qs));

    // A frame without a code reads nothing; the code in the next one is looked up once.
    const QImage code = capturetest::barcodeImage(Symbology::ean13, u"9781526622426"_qs, QSize(420, 170));
    QImage frame(1280, 720, QImage::Format_RGB32);
    frame.fill(QColor(90, 90, 90));
    // The assertion shows that the frame really reached the scanner. Without it, the count of no
    // requests below would also hold for a camera that was not running.
    ASSERT_TRUE(camera.state->deliver(frame));
    // Gives a lookup that was wrongly started the time to show up before requests are counted.
    testsupport::settle();
    EXPECT_EQ(app.library.server.requestCount(), 0);
    // The code is placed in the middle: (1280 - 420) / 2 is 430 and (720 - 170) / 2 is 275. The
    // painter is a temporary, so it has finished with the frame before the frame is delivered.
    QPainter(&frame).drawImage(QPoint(430, 275), code);
    ASSERT_TRUE(camera.state->deliver(frame));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !scan->childCoordinators().empty(); }));
    // The scanner stops the camera once it has a book, which is what makes the next deliver return
    // false without calling the handler.
    EXPECT_FALSE(camera.state->running);
    EXPECT_FALSE(camera.state->deliver(frame)); // the same code held up again starts nothing
    auto details = childOf<DetailCoordinator>(*scan);
    ASSERT_TRUE(details);
    EXPECT_EQ(details->book().title, u"Piranesi"_qs);
    EXPECT_TRUE(details->showDismiss());
    ASSERT_TRUE(testsupport::waitUntil([&] { return scan->childViewControllerStack().size() == 1; }));
    // The whole list is compared, so a second lookup of the same code would fail here as well as a
    // wrong one.
    EXPECT_EQ(app.library.queries(), QStringList{u"isbn:9781526622426"_qs});

    // The details closed: their sheet goes and the scanner reads the next book without being asked.
    details->finish();
    // No waiting from here on: finish must have removed the child, emptied the stack and started
    // the camera by the time it returns.
    EXPECT_TRUE(scan->childCoordinators().empty());
    EXPECT_TRUE(scan->childViewControllerStack().empty());
    EXPECT_TRUE(camera.state->running);
    // One start when the scanner opened and one after the details closed.
    EXPECT_EQ(camera.state->starts, 2);

    // Done ends the flow and lets the camera go.
    scanner->cancelDidTap();
    EXPECT_TRUE(library->childCoordinators().empty());
    EXPECT_FALSE(camera.state->running);
    testsupport::settle();
    library->rootScreen()->tearDown();
}

TEST(CaptureFlows, ACameraThatCannotBeUsedIsExplainedOnce) {
    Preferences().setIsFirstLaunch(false);
    struct Case {
        const char* name;
        CameraSource::Failure failure;
        const char* message;
        bool endsTheFlow;
    };
    // Both failures are told in an alert, but only the missing camera ends the flow when that
    // alert is answered. A camera that would not open leaves the scanner on screen until the
    // reader cancels.
    const Case cases[] = {
        {"no camera", CameraSource::Failure::noCamera, "BarCodeBookSetupNotCompleted", true},
        {"a camera that would not open", CameraSource::Failure::cannotOpen, "CameraPermissionNotGranted", false},
    };
    for (const Case& c : cases) {
        capturetest::CameraScope camera;
        // Set before scan(), because the fake camera looks at it during set-up and start.
        camera.state->failure = c.failure;
        App app;
        Host host(QSize(900, 700));
        auto library = std::make_shared<NavigateCoordinator>(host.navigation, app.factory, BookState::library,
                                                             AppLinks::standard());
        library->start();
        host.show();
        library->scan();
        auto scan = childOf<ScanCoordinator>(*library);
        ASSERT_TRUE(scan);
        auto scanner = scan->scannerScreen();
        std::shared_ptr<platform::AlertController> alert;
        // The fake reports its failure on a later turn of the main queue, so the alert cannot be
        // there yet when scan() returns.
        ASSERT_TRUE(testsupport::waitUntil([&] {
            alert = std::dynamic_pointer_cast<platform::AlertController>(scanner->presentedViewController());
            return alert != nullptr;
        })) << c.name;
        // A repeated report would need time to arrive; after this the single alert below means it
        // was told once.
        testsupport::settle();
        EXPECT_EQ(scanner->presentedViewControllers().size(), 1u) << c.name;
        EXPECT_EQ(alert->message(), platform::Localized::string(QString::fromLatin1(c.message))) << c.name;
        EXPECT_FALSE(camera.state->running) << c.name;
        if (c.endsTheFlow)
            saveWithSheet(*scanner, alert, u"capture-scanner-no-camera"_qs);
        alert->chooseAction(0);
        testsupport::settle();
        EXPECT_EQ(library->childCoordinators().empty(), c.endsTheFlow) << c.name;
        // The screen shown again tries the camera no more: the reader was told once.
        scanner->startScanning();
        testsupport::settle();
        // The local pointer keeps the screen alive even when its flow has ended, so both cases can
        // be asked to scan again.
        EXPECT_TRUE(scanner->presentedViewControllers().empty()) << c.name;
        // Only the flow that outlived its alert still has to be closed, or it would be running
        // when the root screen is torn down.
        if (!c.endsTheFlow)
            scanner->cancelDidTap();
        testsupport::settle();
        library->rootScreen()->tearDown();
    }
}

TEST(CaptureFlows, APhotographedPageBecomesTheDescription) {
    capturetest::DesktopScope desktop;
    // The answer has to be set before the button is clicked, since the fake chooser replies within
    // the call that opens it. The page is 1200 × 300, wide enough for either line at 52 pixels.
    desktop.desktop->openAnswer = capturetest::writePng(
        capturetest::textImage({u"A house of endless halls"_qs, u"and a tide that climbs"_qs}, QSize(1200, 300), 52),
        u"page.png"_qs);
    FormFlow flow;
    ASSERT_TRUE(flow.screen);
    ASSERT_TRUE(flow.screen->descriptionCameraButton()->isEnabled());
    flow.screen->descriptionCameraButton()->click();
    auto recognition = childOf<ImageRecognizingCoordinator>(*flow.coordinator);
    ASSERT_TRUE(recognition);
    ASSERT_TRUE(testsupport::waitUntil([&] { return flow.coordinator->childViewControllerStack().size() == 1; }));
    auto screen = recognition->screen();
    ASSERT_TRUE(screen);
    // The text arrives some time after the picture is chosen, so it is polled for up to 60
    // seconds.
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return !screen->textView()->toPlainText().isEmpty(); }, std::chrono::seconds(60)));
    // The two lines of the page come out as one paragraph, joined by a space in place of the line
    // break.
    EXPECT_EQ(screen->textView()->toPlainText(), u"A house of endless halls and a tide that climbs"_qs);
    EXPECT_EQ(desktop.desktop->openChoosers, 1);
    // The chooser closed itself: nothing of it is left on the flow's stack.
    EXPECT_TRUE(recognition->childViewControllerStack().empty());
    EXPECT_TRUE(screen->saveBarButtonItem()->isEnabled());
    EXPECT_TRUE(recognition->navigationController()->isModalInPresentation());
    saveWithSheet(*screen, nullptr, u"capture-recognition"_qs);

    screen->saveDidTap();
    // Checked with no wait in between: saving must close the recognition and hand over its text
    // before it returns.
    EXPECT_TRUE(flow.coordinator->childCoordinators().empty());
    EXPECT_TRUE(flow.coordinator->childViewControllerStack().empty());
    EXPECT_EQ(flow.presenter().newBook().description, u"A house of endless halls and a tide that climbs"_qs);
    EXPECT_EQ(flow.screen->descriptionTextView()->shownText(), u"A house of endless halls and a tide that climbs"_qs);

    // The chooser cancelled: the empty screen stays with Save off; Cancel leaves the description as it was.
    desktop.desktop->openAnswer.reset();
    flow.screen->descriptionCameraButton()->click();
    // The first recognition has ended, so the new one has to be fetched again; the old pointer
    // would still lead to the finished coordinator.
    recognition = childOf<ImageRecognizingCoordinator>(*flow.coordinator);
    ASSERT_TRUE(recognition);
    // The counter runs on through the test, so 2 means that this second opening has asked for a
    // file.
    ASSERT_TRUE(testsupport::waitUntil([&] { return desktop.desktop->openChoosers == 2; }));
    EXPECT_FALSE(recognition->screen()->saveBarButtonItem()->isEnabled());
    recognition->screen()->cancelDidTap();
    EXPECT_TRUE(flow.coordinator->childCoordinators().empty());
    EXPECT_EQ(flow.presenter().newBook().description, u"A house of endless halls and a tide that climbs"_qs);
    testsupport::settle();
}

TEST(CaptureFlows, TheCoverEditorComesAndGoesWithTheFormsStack) {
    // The answer starts out empty, so the first chooser below counts as cancelled.
    capturetest::DesktopScope desktop;
    FormFlow flow;
    ASSERT_TRUE(flow.screen);
    // Finishing an editor that does not run changes nothing.
    flow.coordinator->finishImageEditing();
    flow.coordinator->dismissPresented();
    // A stray finish must not take the form itself away from its parent, which would drop this
    // count to 0.
    EXPECT_TRUE(flow.parent->childCoordinators().size() == 1 && flow.coordinator->childViewControllerStack().empty());

    // Opened without a picture, the editor asks for one once it is on screen; a cancelled chooser ends it
    // through the form, which takes its sheet down.
    flow.presenter().imageDidTap();
    auto editor = childOf<ImageEditingCoordinator>(*flow.coordinator);
    ASSERT_TRUE(editor);
    ASSERT_TRUE(testsupport::waitUntil([&] { return desktop.desktop->openChoosers == 1; }));
    // The cancelled chooser ends the editor through the form, and this lets that run to its end
    // before the stacks are looked at.
    testsupport::settle();
    EXPECT_TRUE(flow.coordinator->childCoordinators().empty());
    EXPECT_TRUE(flow.coordinator->childViewControllerStack().empty());
    EXPECT_FALSE(flow.presenter().newBook().localImage().has_value());

    // A picked picture is shown in the editor; its sheet is on the form's stack until the crop is saved.
    desktop.desktop->openAnswer = capturetest::writePng(quarters(QSize(800, 1200)), u"cover.png"_qs);
    flow.presenter().imageDidTap();
    editor = childOf<ImageEditingCoordinator>(*flow.coordinator);
    ASSERT_TRUE(editor);
    ASSERT_TRUE(testsupport::waitUntil([&] { return editor->screen() && editor->screen()->imageView()->hasImage(); }));
    ASSERT_TRUE(testsupport::waitUntil([&] { return flow.coordinator->childViewControllerStack().size() == 1; }));
    // The chooser was the editor's own sheet and must be off its stack, while the editor's sheet
    // sits on the form's.
    EXPECT_TRUE(editor->childViewControllerStack().empty());
    editor->screen()->saveDidTap();
    EXPECT_TRUE(flow.coordinator->childCoordinators().empty());
    EXPECT_TRUE(flow.coordinator->childViewControllerStack().empty());
    ASSERT_TRUE(flow.presenter().newBook().localImage().has_value());
    // The save has already finished the editor, so this is a second finish, and it must leave the
    // form in place.
    flow.coordinator->finishImageEditing();
    EXPECT_EQ(flow.parent->childCoordinators().size(), 1u);
    testsupport::settle();
}

// The real picture chooser of the cover starts in the user's Pictures folder, and then in the folder of the
// picture the user last chose in this run.
TEST(CaptureFlows, ThePictureChooserStartsInPicturesThenWhereTheUserLastChose) {
    testsupport::StandardFolders folders;
    platform::DesktopServices::setShared(nullptr);
    FormFlow flow;
    ASSERT_TRUE(flow.screen);
    flow.presenter().imageDidTap();
    auto* chooser = qobject_cast<QFileDialog*>(testsupport::shownFileChooser());
    ASSERT_TRUE(chooser);
    EXPECT_EQ(chooser->directory().absolutePath(), folders.pictures);
    // The picture lies in a temporary folder and not in Pictures, so the last check can tell a
    // remembered folder from the default.
    const QString picture = capturetest::writePng(quarters(QSize(400, 600)), u"cover.png"_qs);
    chooser->findChild<QLineEdit*>(u"fileNameEdit"_qs)->setText(picture); // typed, as a user may
    // QFileDialog makes accept protected while QDialog has it public. The call through the base is
    // virtual and still runs the file dialog's own version, which reads the typed name.
    static_cast<QDialog*>(chooser)->accept();                              // as the Open button does
    auto editor = childOf<ImageEditingCoordinator>(*flow.coordinator);
    ASSERT_TRUE(editor);
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return editor->screen() && editor->screen()->imageView()->hasImage(); }));
    editor->screen()->saveDidTap();
    flow.coordinator->finishImageEditing();
    testsupport::settle();

    // The same form opens a second chooser, with nothing set in between, so its folder can only
    // come from the earlier choice.
    flow.presenter().imageDidTap();
    chooser = qobject_cast<QFileDialog*>(testsupport::shownFileChooser());
    ASSERT_TRUE(chooser);
    EXPECT_EQ(chooser->directory().absolutePath(), QFileInfo(picture).absolutePath());
    // Closes the chooser without a picture, so that no dialog is left open when the test ends.
    chooser->reject();
    testsupport::settle();
}
