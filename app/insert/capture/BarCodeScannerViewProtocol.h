#pragma once
// What the barcode scanner's presenter asks of its screen: the loading indicator and alerts every screen
// offers, and reading codes again after a lookup.

#include "app/shell/flow/MainViewProtocol.h"

namespace shelvara {

class BarCodeScannerViewProtocol : public MainViewProtocol {
public:
    // Starts the camera again when it is set up and stopped; the next code read goes to the presenter.
    virtual void startScanning() = 0;
};

} // namespace shelvara
