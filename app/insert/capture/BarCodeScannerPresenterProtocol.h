#pragma once
// What the barcode scanner's screen tells its presenter: that it loaded or leaves, the code it read (the
// camera is stopped by then, so one read makes one lookup), the done button, and why its camera cannot be
// used.

#include "app/insert/capture/BarCodeScannerViewProtocol.h"

#include <QString>
#include <memory>

namespace shelvara {

class BarCodeScannerPresenterProtocol {
public:
    virtual ~BarCodeScannerPresenterProtocol() = default;

    virtual void attach(const std::shared_ptr<BarCodeScannerViewProtocol>& view) = 0;
    virtual void detachView() = 0;
    // The text of the code as it was read.
    virtual void didScan(const QString& code) = 0;
    virtual void cancel() = 0;
    // A camera that would not open: the reader learns why; the scanner stays open.
    virtual void showCameraPermissionAlert() = 0;
    // No camera, or one whose pictures cannot be received: the reader learns why; "Ok" ends the flow.
    virtual void showSetupNotCompletedAlert() = 0;
};

} // namespace shelvara
