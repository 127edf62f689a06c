/*
 * Shows the camera picture and reads barcodes from it. The first viewDidAppear sets the camera up;
 * frameArrived then displays each frame and, one at a time, has frames decoded on a global queue.
 * A code that is still wanted goes through found to the presenter. startScanning and stopCamera
 * both raise m_readGeneration, which tells a decode begun before a stop from a current one. The
 * camera is stopped after a read, on a failure and when the screen leaves.
 */
#include "app/insert/capture/BarCodeScannerViewController.h"

#include "app/insert/capture/BarcodeDecoder.h"
#include "app/insert/capture/CameraPreviewView.h"
#include "app/shell/controls/ScaledFont.h"
#include "app/shell/controls/ViewHelpers.h"
#include "app/shell/flow/NavigationHelpers.h"
#include "app/shell/flow/Storyboarded.h"
#include "kit/model/Colors.h"
#include "platform/core/Localized.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/ui/NavigationController.h"

#include <QLabel>
#include <QVBoxLayout>

namespace shelvara {

SHELVARA_REGISTER_SCREEN(BarCodeScannerViewController, AppStoryboard::search)

BarCodeScannerViewController::BarCodeScannerViewController() {
    setPreferredContentSize(QSize(560, 640));
}

BarCodeScannerViewController::~BarCodeScannerViewController() {
    stopCamera();
}

QWidget* BarCodeScannerViewController::loadView() {
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("barCodeScanner"));
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 12, 0, 0);
    layout->setSpacing(12);
    m_messageLabel = new QLabel(view);
    m_messageLabel->setAlignment(Qt::AlignCenter);
    m_messageLabel->setWordWrap(true);
    m_messageLabel->setTextFormat(Qt::PlainText);
    m_messageLabel->setContentsMargins(20, 0, 20, 0);
    layout->addWidget(m_messageLabel);
    m_scannerView = new CameraPreviewView(view);
    layout->addWidget(m_scannerView, 1);
    // A child of the preview that no layout places, so layoutScanFrame sets its geometry by hand.
    // Mouse events pass through it to the preview.
    m_scannerDashedView = new QWidget(m_scannerView);
    m_scannerDashedView->setAttribute(Qt::WA_TransparentForMouseEvents);
    return view;
}

void BarCodeScannerViewController::viewDidLoad() {
    // weak_from_this yields the base class, hence the cast. The screen must already be owned by a
    // shared_ptr, or the presenter gets no view.
    if (presenter)
        if (auto self = std::dynamic_pointer_cast<BarCodeScannerViewProtocol>(weak_from_this().lock()))
            presenter->attach(self);
    setUpInterface();
}

void BarCodeScannerViewController::setUpInterface() {
    m_messageLabel->setFont(ScaledFont::system(22, QFont::DemiBold));
    m_messageLabel->setText(platform::Localized::string(QStringLiteral("ScanBarCode")));
    // Captured weakly because the screen keeps the button; a strong pointer in its handler would
    // make the two keep each other alive.
    std::weak_ptr<platform::ViewController> weak = weak_from_this();
    m_cancelBarButtonItem =
        platform::BarButtonItem::withSystemItem(platform::BarButtonItem::SystemItem::done, [weak] {
            if (auto screen = std::dynamic_pointer_cast<BarCodeScannerViewController>(weak.lock()))
                screen->cancelDidTap();
        });
    navigationItem().setLeftBarButtonItems({m_cancelBarButtonItem});
    layoutScanFrame();
}

void BarCodeScannerViewController::layoutScanFrame() {
    if (!m_scannerView || !m_scannerDashedView)
        return;
    // A band as wide as a barcode held at reading distance, in the middle of the picture.
    const QSize area = m_scannerView->size();
    // For an area of 560 by 500 the width is 420 (75 percent, below the cap of 440) and the height
    // 231 (55 percent of 420, below the 300 allowed), placed at 70, 134. In a tiny area the
    // minimums of 120 and 80 win.
    const int width = std::max(120, std::min(int(area.width() * 0.75), 440));
    const int height = std::max(80, std::min(int(width * 0.55), int(area.height() * 0.6)));
    m_scannerDashedView->setGeometry((area.width() - width) / 2, (area.height() - height) / 2, width, height);
    ViewHelpers::addDashedBorder(m_scannerDashedView, Colors::defaultTintColor());
}

void BarCodeScannerViewController::viewDidResize(const QSize&, const QSize&) {
    layoutScanFrame();
}

void BarCodeScannerViewController::viewWillAppear(bool) {
    layoutScanFrame();
    // Does nothing on the first appearance, when there is no camera yet. Later it restarts a
    // camera that was stopped by a read or by leaving the screen.
    if (m_camera && !m_camera->isRunning())
        startScanning();
}

void BarCodeScannerViewController::viewDidAppear(bool) {
    layoutScanFrame();
    if (!m_setUpDone)
        setUpCaptureSession();
}

void BarCodeScannerViewController::viewWillDisappear(bool) {
    stopCamera();
}

void BarCodeScannerViewController::setUpCaptureSession() {
    // Raised before the attempt, so a camera that could not be made is not tried again on the next
    // appearance.
    m_setUpDone = true;
    m_camera = CameraSource::make();
    if (!m_camera)
        return;
    std::weak_ptr<platform::ViewController> weak = weak_from_this();
    m_camera->setUp(
        [weak](const QImage& frame) {
            if (auto screen = std::dynamic_pointer_cast<BarCodeScannerViewController>(weak.lock()))
                screen->frameArrived(frame);
        },
        [weak](CameraSource::Failure failure) {
            if (auto screen = std::dynamic_pointer_cast<BarCodeScannerViewController>(weak.lock()))
                screen->cameraFailed(failure);
        });
    startScanning();
}

void BarCodeScannerViewController::startScanning() {
    if (!m_camera || m_camera->isRunning())
        return;
    // Raised before the start, so the first frame already carries the new number.
    ++m_readGeneration;
    m_camera->start();
}

void BarCodeScannerViewController::stopCamera() {
    // Raised even if the camera is not running. A decode begun at 5 is outdated after a stop (6)
    // and stays so after a restart (7), although the camera runs again by then.
    ++m_readGeneration;
    if (m_camera && m_camera->isRunning())
        m_camera->stop();
}

bool BarCodeScannerViewController::isScanning() const {
    return m_camera && m_camera->isRunning();
}

void BarCodeScannerViewController::frameArrived(const QImage& frame) {
    // A frame delivered after the stop is neither shown nor decoded.
    if (!isScanning())
        return;
    m_scannerView->setFrame(frame);
    if (m_decoding)
        return; // one frame at a time; the frames meanwhile only show
    m_decoding = true;
    const quint64 generation = m_readGeneration;
    std::weak_ptr<platform::ViewController> weak = weak_from_this();
    platform::DispatchQueue::global().async([weak, frame, generation] {
        const auto code = BarcodeDecoder::decode(frame);
        platform::DispatchQueue::main().async([weak, code, generation] {
            auto screen = std::dynamic_pointer_cast<BarCodeScannerViewController>(weak.lock());
            if (!screen)
                return;
            // Cleared before the result is judged: an empty or outdated result must also free the
            // way for the next frame, or decoding would stop for good.
            screen->m_decoding = false;
            // The generation rejects a result from before a stop or restart, and isScanning one
            // that arrives with the camera stopped.
            if (code && generation == screen->m_readGeneration && screen->isScanning())
                screen->found(*code);
        });
    });
}

void BarCodeScannerViewController::found(const QString& code) {
    // One read, one lookup: the camera stays stopped until the presenter asks for more.
    stopCamera();
    if (presenter)
        presenter->didScan(code);
}

void BarCodeScannerViewController::cameraFailed(CameraSource::Failure failure) {
    stopCamera();
    if (!presenter)
        return;
    // A camera that cannot be opened leads to the alert that keeps the scanner open; other
    // failures lead to the one that ends the flow.
    if (failure == CameraSource::Failure::cannotOpen)
        presenter->showCameraPermissionAlert();
    else
        presenter->showSetupNotCompletedAlert();
}

void BarCodeScannerViewController::cancelDidTap() {
    if (presenter)
        presenter->cancel();
}

void BarCodeScannerViewController::tearDown() {
    // The camera is stopped while it still exists, and the view is detached before the presenter
    // is let go. Frames arriving later find no camera and are ignored.
    stopCamera();
    m_camera.reset();
    if (presenter)
        presenter->detachView();
    presenter.reset();
}

} // namespace shelvara
