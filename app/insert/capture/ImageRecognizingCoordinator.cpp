/*
 * Sets up the text recognition screen with its presenter and connects both to the rest of the app.
 * The presenter calls back for a picture, for the saved text and for the end of the flow; these go
 * to the file chooser, the delegate and the parent coordinator.
 */
#include "app/insert/capture/ImageRecognizingCoordinator.h"

#include "app/insert/capture/ImageFilePicker.h"
#include "app/insert/capture/ImageRecognizingPresenter.h"
#include "app/insert/capture/ImageRecognizingViewController.h"
#include "app/insert/capture/TesseractTextRecognizer.h"
#include "app/shell/flow/Storyboarded.h"
#include "app/shell/startup/RepositoryFactory.h"

namespace shelvara {

ImageRecognizingCoordinator::ImageRecognizingCoordinator(
    std::shared_ptr<platform::NavigationController> navigationController,
    std::shared_ptr<RepositoryFactory> repositoryFactory)
    : BaseCoordinator(std::move(navigationController)), m_repositoryFactory(std::move(repositoryFactory)) {}

void ImageRecognizingCoordinator::start() {
    auto navigation = navigationController();
    if (!navigation)
        return;
    // shared_from_this needs an owning shared_ptr, so this is done in start() and not in the
    // constructor.
    navigation->setPresentationDelegate(
        std::static_pointer_cast<platform::PresentationDelegate>(shared_from_this()));
    navigation->setDelegate(std::static_pointer_cast<platform::NavigationControllerDelegate>(shared_from_this()));
    // Only Save and Cancel end the flow.
    navigation->setModalInPresentation(true);
    if (!textRecognizer)
        textRecognizer = std::make_shared<TesseractTextRecognizer>();
    auto screen = Storyboarded<ImageRecognizingViewController>::instantiate(AppStoryboard::edit);
    // The sheet takes its size from the screen, which sets it in its constructor.
    navigation->setPreferredContentSize(screen->preferredContentSize());
    auto presenter = std::make_shared<ImageRecognizingPresenter>(
        m_repositoryFactory ? m_repositoryFactory->feedbackService() : nullptr,
        std::dynamic_pointer_cast<ImageRecognizing>(shared_from_this()), textRecognizer);
    presenter->delegate = std::dynamic_pointer_cast<ImageRecognizingPresenterDelegate>(shared_from_this());
    // Must be set before the push: the screen attaches itself to its presenter in viewDidLoad and
    // skips that when there is none.
    screen->presenter = presenter;
    m_screen = screen;
    navigation->pushViewController(screen, false);
}

void ImageRecognizingCoordinator::takePhoto(const std::shared_ptr<ImagePickerDelegate>& pickerDelegate) {
    auto screen = m_screen.lock();
    // Without a loaded view the chooser opens with no parent window.
    ImageFilePicker::choose(screen && screen->isViewLoaded() ? screen->view() : nullptr, pickerDelegate);
}

void ImageRecognizingCoordinator::dismiss() {
    if (auto parent = parentCoordinator())
        parent->childDidFinish(shared_from_this());
}

void ImageRecognizingCoordinator::didRecognize(const QString& text) {
    // The presenter calls this before dismiss(), so the text is delivered while the flow is still
    // running.
    if (auto target = delegate.lock())
        target->didRecognizeText(text);
}

} // namespace shelvara
