#pragma once
// The flow of the cover crop editor: the editor at the root of the flow's sheet, over a picture it was
// given or one it asks the reader for (the file chooser closes itself, so nothing of it is kept on
// childViewControllerStack). The cropped picture, or the end without one, goes to the delegate, which has
// its own flow end this one; the editor never closes itself, and its sheet cannot be closed otherwise.
//
// Opened by the book form:
//
//     auto editor = std::make_shared<ImageEditingCoordinator>(
//         image, platform::ViewController::make<MainNavigationController>());
//     editor->delegate = presenter;
//     startPresentedChild(editor);

#include "app/insert/capture/ImageEditing.h"
#include "app/shell/flow/Coordinator.h"
#include "app/shell/flow/ImageEditingCoordinatorDelegate.h"

#include <QImage>
#include <memory>
#include <optional>

namespace shelvara {

class ImageEditingViewController;

class ImageEditingCoordinator : public BaseCoordinator, public ImageEditing {
public:
    ImageEditingCoordinator(std::optional<QImage> image,
                            std::shared_ptr<platform::NavigationController> navigationController);

    // Receives the cropped picture or the cancellation; held weakly.
    std::weak_ptr<ImageEditingCoordinatorDelegate> delegate;

    const std::optional<QImage>& image() const { return m_image; }
    std::shared_ptr<ImageEditingViewController> screen() const { return m_screen.lock(); }

    void start() override;

    // ImageEditing
    void presentImagePicker(const std::shared_ptr<ImagePickerDelegate>& delegate) override;
    void finish(const QImage& image) override;
    void cancel() override;

private:
    std::optional<QImage> m_image;
    std::weak_ptr<ImageEditingViewController> m_screen;
};

} // namespace shelvara
