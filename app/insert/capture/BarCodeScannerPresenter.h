#pragma once
// The presenter of the barcode scanner: looks a code read by the camera up as an ISBN in the catalogues,
// offers a free-text search with the same text when that finds nothing, and hands the first book found to
// the flow, which opens its details. Codes are cut to the length a catalogue query may have before they
// leave (a PDF417 code can carry a kilobyte of anything); the repositories percent-encode them. Each of
// the camera's alerts is shown at most once. Answers that arrive after the screen or the presenter went
// are dropped.

#include "app/insert/capture/BarCodeScannerPresenterProtocol.h"
#include "app/insert/capture/Scanning.h"
#include "kit/remote/RemoteBookRepository.h"

#include <memory>

namespace shelvara {

class BarCodeScannerPresenter : public BarCodeScannerPresenterProtocol,
                                public std::enable_shared_from_this<BarCodeScannerPresenter> {
public:
    BarCodeScannerPresenter(std::shared_ptr<RemoteBookRepository> remoteBookRepository,
                            std::weak_ptr<Scanning> scanCoordinator);

    void attach(const std::shared_ptr<BarCodeScannerViewProtocol>& view) override;
    void detachView() override;
    void didScan(const QString& code) override;
    void cancel() override;
    void showCameraPermissionAlert() override;
    void showSetupNotCompletedAlert() override;

    // After the free-text search found nothing either: "Ok" ends the flow.
    void showBookNotFoundAlert();
    // After the ISBN lookup found nothing: "Cancel" ends the flow, "Search" looks the code up as text.
    void showIsbnNotFoundAlert(const QString& code);

private:
    void isbnLookupAnswered(const platform::Result<QList<Book>>& result, const QString& code);
    void searchByName(const QString& code);
    void dismissFlow();

    std::shared_ptr<RemoteBookRepository> m_remoteBookRepository;
    std::shared_ptr<Scanning> m_scanCoordinator;
    std::weak_ptr<BarCodeScannerViewProtocol> m_view;
    bool m_permissionAlertShown = false;
    bool m_setupAlertShown = false;
};

} // namespace shelvara
