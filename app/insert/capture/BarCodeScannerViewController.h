#pragma once
// The barcode scanner: the camera's live picture under a dashed scan frame, an instruction above it and a
// Done button. Frames are decoded off the GUI thread, one at a time; the first code read stops the camera
// and goes to the presenter, and the camera runs again only when the presenter asks (after the lookup and
// the book's details) or when the screen is shown again. A camera that cannot be used is explained through
// the presenter. The camera is set up once, when the screen first appears.

#include "app/insert/capture/BarCodeScannerPresenterProtocol.h"
#include "app/insert/capture/BarCodeScannerViewProtocol.h"
#include "app/insert/capture/CameraSource.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ViewController.h"

#include <memory>

class QLabel;

namespace shelvara {

class CameraPreviewView;

class BarCodeScannerViewController : public platform::ViewController, public BarCodeScannerViewProtocol {
    Q_OBJECT
public:
    BarCodeScannerViewController();
    ~BarCodeScannerViewController() override;

    // Set by the coordinator before the view loads; dropped by tearDown.
    std::shared_ptr<BarCodeScannerPresenterProtocol> presenter;

    // BarCodeScannerViewProtocol
    void startScanning() override;
    void tearDown() override;

    // The Done button.
    void cancelDidTap();
    // Whether the camera runs and codes are read.
    bool isScanning() const;

    QLabel* messageLabel() const { return m_messageLabel; }
    CameraPreviewView* scannerView() const { return m_scannerView; }
    QWidget* scannerDashedView() const { return m_scannerDashedView; }
    std::shared_ptr<platform::BarButtonItem> cancelBarButtonItem() const { return m_cancelBarButtonItem; }

protected:
    QWidget* loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidResize(const QSize& oldSize, const QSize& newSize) override;

private:
    void setUpInterface();
    void setUpCaptureSession();
    void layoutScanFrame();
    void frameArrived(const QImage& frame);
    void found(const QString& code);
    void cameraFailed(CameraSource::Failure failure);
    void stopCamera();

    QLabel* m_messageLabel = nullptr;
    CameraPreviewView* m_scannerView = nullptr;
    QWidget* m_scannerDashedView = nullptr;
    std::shared_ptr<platform::BarButtonItem> m_cancelBarButtonItem;
    std::unique_ptr<CameraSource> m_camera;
    bool m_setUpDone = false;
    bool m_decoding = false;
    // Counts starts and stops of reading: a decode begun before the last change is not wanted.
    quint64 m_readGeneration = 0;
};

} // namespace shelvara
