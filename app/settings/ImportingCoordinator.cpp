/*
 * Runs the import flow on a navigation controller. start pushes the import screen, and its
 * presenter comes back through the Importing methods to open the file chooser, push the column
 * picker and end the flow. The end is reached in two ways, by finish or by the import screen being
 * popped, and both report to the parent coordinator. The import screen is held weakly, so the flow
 * does not keep it alive after it has left the stack.
 */
#include "app/settings/ImportingCoordinator.h"

#include "app/settings/DocumentPickerDelegate.h"
#include "app/settings/ImportPresenter.h"
#include "app/settings/ImportViewController.h"
#include "app/settings/SelectHeaderPresenter.h"
#include "app/settings/WeakImporting.h"
#include "app/shell/controls/SelectableListViewController.h"
#include "app/shell/flow/Storyboarded.h"
#include "app/shell/startup/RepositoryFactory.h"
#include "platform/core/Localized.h"
#include "platform/ui/DesktopServices.h"

#include <algorithm>

namespace shelvara {

ImportingCoordinator::ImportingCoordinator(
    std::shared_ptr<platform::NavigationController> navigationController,
    std::shared_ptr<RepositoryFactory> repositoryFactory)
    : BaseCoordinator(std::move(navigationController)), m_repositoryFactory(std::move(repositoryFactory)) {}

void ImportingCoordinator::start() {
    auto navigation = navigationController();
    if (!navigation)
        return;
    // The flow becomes the delegate before the push, because navigationControllerDidShow is where
    // it notices that the import screen has gone.
    navigation->setDelegate(
        std::static_pointer_cast<platform::NavigationControllerDelegate>(shared_from_this()));
    auto screen = Storyboarded<ImportViewController>::instantiate(AppStoryboard::settings);
    screen->presenter = std::make_shared<ImportPresenter>(
        m_repositoryFactory ? m_repositoryFactory->importService() : nullptr,
        std::make_shared<WeakImporting>(std::dynamic_pointer_cast<Importing>(shared_from_this())));
    m_importScreen = screen;
    navigation->pushViewController(screen, true);
}

void ImportingCoordinator::showDocumentPicker(const std::shared_ptr<DocumentPickerDelegate>& delegate) {
    // One chooser at a time: a second request while the first is open is dropped, and its delegate
    // hears nothing.
    if (m_pickerShown)
        return;
    auto navigation = navigationController();
    m_pickerShown = true;
    // The answer may come after the flow or the presenter has gone, so the callback holds both
    // weakly and skips whichever no longer exists.
    std::weak_ptr<Coordinator> weakSelf = weak_from_this();
    std::weak_ptr<DocumentPickerDelegate> weakDelegate = delegate;
    const QStringList filters{
        platform::Localized::string(QStringLiteral("CsvFileFilter")) + QStringLiteral(" (*.csv)"),
        platform::Localized::string(QStringLiteral("AllFilesFilter")) + QStringLiteral(" (*)")};
    platform::DesktopServices::shared()->chooseFileToOpen(
        navigation ? navigation->view() : nullptr, platform::Localized::string(QStringLiteral("SelectFile")),
        filters, platform::DesktopServices::StartFolder::documents,
        [weakSelf, weakDelegate](std::optional<QString> path) {
            // The flag is cleared before the delegate is told, so a delegate that asks for another
            // file from within its callback is not turned away by the check at the top of
            // showDocumentPicker.
            if (auto self = std::static_pointer_cast<ImportingCoordinator>(weakSelf.lock()))
                self->m_pickerShown = false;
            auto delegate = weakDelegate.lock();
            if (!delegate)
                return;
            if (path)
                delegate->didPickDocuments({QUrl::fromLocalFile(*path)});
            else
                delegate->documentPickerWasCancelled();
        });
}

void ImportingCoordinator::dismissDocumentPicker() {
    // The chooser closes itself once it has answered; nothing of it stays on screen.
    m_pickerShown = false;
}

void ImportingCoordinator::showHeaderSelection(
    ImportHeaderItem item, const QStringList& headers, const std::optional<QString>& selectedHeader,
    const std::shared_ptr<SelectHeaderPresenterDelegate>& delegate) {
    auto navigation = navigationController();
    if (!navigation)
        return;
    auto screen = Storyboarded<SelectableListViewController>::instantiate(AppStoryboard::search);
    auto presenter = std::make_shared<SelectHeaderPresenter>(
        item, headers, selectedHeader,
        std::make_shared<WeakImporting>(std::dynamic_pointer_cast<Importing>(shared_from_this())));
    presenter->setDelegate(delegate);
    screen->presenter = presenter;
    navigation->pushViewController(screen, true);
}

void ImportingCoordinator::popHeaderSelection() {
    if (auto navigation = navigationController())
        navigation->popViewController(true);
}

void ImportingCoordinator::finish() {
    // This pops whatever is on top, so the column picker must already be gone when finish is
    // called.
    if (auto navigation = navigationController())
        navigation->popViewController(true);
    if (auto parent = parentCoordinator())
        parent->childDidFinish(shared_from_this());
}

void ImportingCoordinator::navigationControllerDidShow(platform::NavigationController& navigationController,
                                                       const platform::NavigationTransition& transition) {
    // The answer is worked out before the base class handles the transition, and the locked
    // pointer keeps the screen alive until the end of this method. The screen must be among the
    // popped ones and also absent from the stack: pushing the column picker or popping it leaves
    // importPopped false, and the flow goes on.
    const auto screen = m_importScreen.lock();
    const bool importPopped =
        screen &&
        std::find(transition.popped.begin(), transition.popped.end(), screen) != transition.popped.end() &&
        !navigationController.contains(screen.get());
    Coordinator::navigationControllerDidShow(navigationController, transition);
    if (importPopped) {
        // The delegate is cleared before the parent is told, so the navigation controller stops
        // reporting to a flow that has ended.
        navigationController.setDelegate({});
        if (auto parent = parentCoordinator())
            parent->childDidFinish(shared_from_this());
    }
}

} // namespace shelvara
