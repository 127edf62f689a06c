/*
 * Turns a scanned code into a book's details or an alert. didScan shows the loading indicator,
 * looks the code up, hides the indicator and gives the answer to isbnLookupAnswered. If nothing
 * was found, showIsbnNotFoundAlert offers searchByName, which in turn ends in the details or in
 * showBookNotFoundAlert. The callbacks hold the presenter weakly, since it may go while a request
 * runs. It must be owned by a shared_ptr: otherwise weak_from_this is empty and the callbacks do
 * nothing.
 */
#include "app/insert/capture/BarCodeScannerPresenter.h"

#include "app/insert/capture/WeakScanning.h"
#include "app/shell/flow/OnMain.h"
#include "kit/remote/QueryEncoding.h"
#include "platform/core/Localized.h"
#include "platform/dispatch/DispatchQueue.h"

namespace shelvara {

namespace {

using platform::AlertAction;
using platform::Localized;

QString scannerText(const char* key) {
    return Localized::string(QString::fromLatin1(key));
}

} // namespace

// The repository may be null, in which case didScan and searchByName return at once. The
// coordinator is wrapped, so m_scanCoordinator is never null and is used without a check.
BarCodeScannerPresenter::BarCodeScannerPresenter(std::shared_ptr<RemoteBookRepository> remoteBookRepository,
                                                 std::weak_ptr<Scanning> scanCoordinator)
    : m_remoteBookRepository(std::move(remoteBookRepository)),
      m_scanCoordinator(std::make_shared<WeakScanning>(std::move(scanCoordinator))) {}

void BarCodeScannerPresenter::attach(const std::shared_ptr<BarCodeScannerViewProtocol>& view) {
    m_view = view;
}

// From here on didScan and the alerts return early, because each of them locks m_view first.
void BarCodeScannerPresenter::detachView() {
    m_view.reset();
}

void BarCodeScannerPresenter::didScan(const QString& code) {
    auto view = m_view.lock();
    if (!view || !m_remoteBookRepository)
        return;
    // The shortened text is used for the lookup, and the alert and the free-text search later get
    // this same text.
    const QString query = QueryEncoding::capped(code);
    std::weak_ptr<BarCodeScannerPresenter> weak = weak_from_this();
    // The lookup starts only from the indicator's completion, so hideLoading cannot be called
    // before showLoading has reported back.
    view->showLoading([weak, query] {
        auto self = weak.lock();
        if (!self)
            return;
        self->m_remoteBookRepository->searchByIsbn(
            query, true, [weak, query](platform::Result<QList<Book>> result) {
                onMain(weak, [query, result = std::move(result)](BarCodeScannerPresenter& self) {
                    // The view is locked again because it may have been detached while the lookup
                    // ran; the answer is then dropped.
                    auto view = self.m_view.lock();
                    if (!view)
                        return;
                    // The indicator goes first; the answer is handled once it is gone.
                    std::weak_ptr<BarCodeScannerPresenter> weakSelf = self.weak_from_this();
                    view->hideLoading([weakSelf, query, result] {
                        onMain(weakSelf, [query, result](BarCodeScannerPresenter& presenter) {
                            presenter.isbnLookupAnswered(result, query);
                        });
                    });
                });
            });
    });
}

void BarCodeScannerPresenter::isbnLookupAnswered(const platform::Result<QList<Book>>& result,
                                                 const QString& code) {
    // A failed lookup and an empty list are treated alike. The failure is tested first, as only a
    // successful result has a list to look into. Of several books the first is opened and the
    // others are ignored.
    if (!result || result->isEmpty()) {
        showIsbnNotFoundAlert(code);
        return;
    }
    m_scanCoordinator->showDetail(result->first());
}

// Started by the Search button of showIsbnNotFoundAlert with the text didScan has already
// shortened, so it is not cut again. No loading indicator is shown meanwhile.
void BarCodeScannerPresenter::searchByName(const QString& code) {
    if (!m_remoteBookRepository)
        return;
    std::weak_ptr<BarCodeScannerPresenter> weak = weak_from_this();
    m_remoteBookRepository->searchByName(code, true, [weak](platform::Result<QList<Book>> result) {
        onMain(weak, [result = std::move(result)](BarCodeScannerPresenter& self) {
            if (!result || result->isEmpty()) {
                self.showBookNotFoundAlert();
                return;
            }
            self.m_scanCoordinator->showDetail(result->first());
        });
    });
}

void BarCodeScannerPresenter::cancel() {
    dismissFlow();
}

void BarCodeScannerPresenter::dismissFlow() {
    m_scanCoordinator->dismiss();
}

void BarCodeScannerPresenter::showCameraPermissionAlert() {
    auto view = m_view.lock();
    if (!view || m_permissionAlertShown)
        return;
    // Set only once a view is there to show the alert, so a call without a view does not use up
    // the single showing. The button has no handler, which leaves the scanner open.
    m_permissionAlertShown = true;
    view->showAlert(scannerText("Attention"), scannerText("CameraPermissionNotGranted"),
                    {AlertAction::make(scannerText("Ok"), AlertAction::Style::defaultStyle)},
                    platform::AlertStyle::alert);
}

// Has its own flag, so it can still appear after the camera permission alert. Its button, unlike
// that one's, ends the flow.
void BarCodeScannerPresenter::showSetupNotCompletedAlert() {
    auto view = m_view.lock();
    if (!view || m_setupAlertShown)
        return;
    m_setupAlertShown = true;
    std::weak_ptr<BarCodeScannerPresenter> weak = weak_from_this();
    view->showAlert(scannerText("Attention"), scannerText("BarCodeBookSetupNotCompleted"),
                    {AlertAction::make(scannerText("Ok"), AlertAction::Style::defaultStyle,
                                       [weak] {
                                           if (auto self = weak.lock())
                                               self->dismissFlow();
                                       })},
                    platform::AlertStyle::alert);
}

// Has no shown-once flag: each free-text search without a result may bring it up.
void BarCodeScannerPresenter::showBookNotFoundAlert() {
    auto view = m_view.lock();
    if (!view)
        return;
    std::weak_ptr<BarCodeScannerPresenter> weak = weak_from_this();
    view->showAlert(scannerText("Attention"), scannerText("BarCodeBookNotFound"),
                    {AlertAction::make(scannerText("Ok"), AlertAction::Style::defaultStyle,
                                       [weak] {
                                           if (auto self = weak.lock())
                                               self->dismissFlow();
                                       })},
                    platform::AlertStyle::alert);
}

void BarCodeScannerPresenter::showIsbnNotFoundAlert(const QString& code) {
    auto view = m_view.lock();
    if (!view)
        return;
    std::weak_ptr<BarCodeScannerPresenter> weak = weak_from_this();
    const auto cancel = [weak] {
        // On a later turn: the alert's own tap finishes before the flow's sheet goes.
        onMain(weak, [](BarCodeScannerPresenter& self) { self.dismissFlow(); });
    };
    // The code is captured by value, because the reference parameter may be gone by the time the
    // button is tapped.
    const auto search = [weak, code] {
        if (auto self = weak.lock())
            self->searchByName(code);
    };
    view->showAlert(scannerText("Attention"), scannerText("IsbnNotFoundMessage"),
                    {AlertAction::make(scannerText("Cancel"), AlertAction::Style::defaultStyle, cancel),
                     AlertAction::make(scannerText("Search"), AlertAction::Style::defaultStyle, search)},
                    platform::AlertStyle::alert);
}

} // namespace shelvara
