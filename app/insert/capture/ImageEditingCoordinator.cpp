/*
 * Runs the cover editor's flow: start sets up the navigation controller, gives the screen its
 * presenter and pushes it. The presenter calls back through ImageEditing to ask for a picture or
 * to end. Both endings are passed to the delegate, and nothing here closes the sheet; if the
 * delegate is gone, they do nothing.
 */
#include "app/insert/capture/ImageEditingCoordinator.h"

#include "app/insert/capture/ImageEditingPresenter.h"
#include "app/insert/capture/ImageEditingViewController.h"
#include "app/insert/capture/ImageFilePicker.h"
#include "app/shell/flow/Storyboarded.h"

namespace shelvara {

ImageEditingCoordinator::ImageEditingCoordinator(std::optional<QImage> image,
                                                 std::shared_ptr<platform::NavigationController> navigationController)
    : BaseCoordinator(std::move(navigationController)), m_image(std::move(image)) {}

void ImageEditingCoordinator::start() {
    auto navigation = navigationController();
    if (!navigation)
        return;
    // shared_from_this requires that a shared_ptr already owns the coordinator, so start must not
    // be called on one built on the stack or from its constructor.
    navigation->setPresentationDelegate(
        std::static_pointer_cast<platform::PresentationDelegate>(shared_from_this()));
    navigation->setDelegate(std::static_pointer_cast<platform::NavigationControllerDelegate>(shared_from_this()));
    // Only Save and Cancel end the editing.
    navigation->setModalInPresentation(true);
    auto screen = Storyboarded<ImageEditingViewController>::instantiate(AppStoryboard::edit);
    navigation->setPreferredContentSize(screen->preferredContentSize());
    // Assigned before the push, so the presenter is there once the screen appears.
    screen->presenter = std::make_shared<ImageEditingPresenter>(
        std::dynamic_pointer_cast<ImageEditing>(shared_from_this()), m_image);
    m_screen = screen;
    navigation->pushViewController(screen, false);
}

void ImageEditingCoordinator::presentImagePicker(const std::shared_ptr<ImagePickerDelegate>& pickerDelegate) {
    auto screen = m_screen.lock();
    // Without a loaded view the chooser gets a null parent.
    ImageFilePicker::choose(screen && screen->isViewLoaded() ? screen->view() : nullptr, pickerDelegate);
}

void ImageEditingCoordinator::finish(const QImage& image) {
    if (auto target = delegate.lock())
        target->imageEditingDidFinish(image);
}

void ImageEditingCoordinator::cancel() {
    if (auto target = delegate.lock())
        target->imageEditingDidCancel();
}

} // namespace shelvara
