#pragma once
// The flow of text recognition: the text screen at the root of the flow's sheet, and the file chooser for
// its pictures (it closes itself, so nothing of it is kept on childViewControllerStack). The saved text
// goes to the delegate; the flow then ends through its parent. Only Save and Cancel end it: its sheet
// cannot be closed otherwise.
//
// Opened by the book form (for the description) and the quote editor:
//
//     auto recognition = std::make_shared<ImageRecognizingCoordinator>(
//         platform::ViewController::make<MainNavigationController>(), repositoryFactory);
//     recognition->delegate = presenter;
//     startPresentedChild(recognition);

#include "app/insert/capture/ImageRecognizing.h"
#include "app/insert/capture/ImageRecognizingPresenterDelegate.h"
#include "app/shell/flow/Coordinator.h"
#include "app/shell/flow/ImageRecognizingCoordinatorDelegate.h"

#include <memory>

namespace shelvara {

class ImageRecognizingViewController;
class RepositoryFactory;
class TextRecognizer;

class ImageRecognizingCoordinator : public BaseCoordinator,
                                    public ImageRecognizing,
                                    public ImageRecognizingPresenterDelegate {
public:
    ImageRecognizingCoordinator(std::shared_ptr<platform::NavigationController> navigationController,
                                std::shared_ptr<RepositoryFactory> repositoryFactory);

    // Receives the saved text; held weakly.
    std::weak_ptr<ImageRecognizingCoordinatorDelegate> delegate;
    // What reads the pictures: Tesseract unless replaced before start().
    std::shared_ptr<TextRecognizer> textRecognizer;

    std::shared_ptr<ImageRecognizingViewController> screen() const { return m_screen.lock(); }

    void start() override;

    // ImageRecognizing
    void takePhoto(const std::shared_ptr<ImagePickerDelegate>& delegate) override;
    void dismiss() override;
    // ImageRecognizingPresenterDelegate
    void didRecognize(const QString& text) override;

private:
    std::shared_ptr<RepositoryFactory> m_repositoryFactory;
    std::weak_ptr<ImageRecognizingViewController> m_screen;
};

} // namespace shelvara
