#pragma once
// The flow of adding a book by its barcode: the scanner at the root of the flow's sheet, and the details of
// each book found in a further sheet over it. When a book's details close, the scanner reads again, so
// several books can be added in a row. The flow ends through its parent (Done, an alert's "Ok" or
// "Cancel", or the user closing the sheet).
//
// Opened from the lists' scan entry, through the screen providers:
//
//     if (auto scan = ScreenProviders::installed().scan(repositoryFactory))
//         startPresentedChild(scan);

#include "app/insert/capture/Scanning.h"
#include "app/shell/flow/Coordinator.h"

#include <memory>

namespace shelvara {

class BarCodeScannerViewController;
class RepositoryFactory;

class ScanCoordinator : public BaseCoordinator, public Scanning {
public:
    ScanCoordinator(std::shared_ptr<platform::NavigationController> navigationController,
                    std::shared_ptr<RepositoryFactory> repositoryFactory);

    std::shared_ptr<BarCodeScannerViewController> scannerScreen() const { return m_screen.lock(); }

    void start() override;
    // The details flow ended: its sheet goes and the scanner reads again.
    void childDidFinish(const std::shared_ptr<Coordinator>& child) override;

    // Scanning
    void showDetail(const Book& book) override;
    void dismiss() override;

private:
    std::shared_ptr<RepositoryFactory> m_repositoryFactory;
    std::weak_ptr<BarCodeScannerViewController> m_screen;
};

} // namespace shelvara
