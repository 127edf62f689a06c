#pragma once
// The import flow: the import screen with its presenter at the root of its navigation controller, the
// file chooser, the column picker pushed over the import screen, and the end of the flow, which it
// reports to the settings flow that started it.

#include "app/settings/Importing.h"
#include "app/shell/flow/Coordinator.h"

#include <memory>

namespace shelvara {

class ImportViewController;
class RepositoryFactory;

class ImportingCoordinator : public BaseCoordinator, public Importing {
public:
    ImportingCoordinator(std::shared_ptr<platform::NavigationController> navigationController,
                         std::shared_ptr<RepositoryFactory> repositoryFactory);

    void start() override;
    std::shared_ptr<ImportViewController> importScreen() const { return m_importScreen.lock(); }

    // Importing
    void showDocumentPicker(const std::shared_ptr<DocumentPickerDelegate>& delegate) override;
    void dismissDocumentPicker() override;
    void showHeaderSelection(ImportHeaderItem item, const QStringList& headers,
                             const std::optional<QString>& selectedHeader,
                             const std::shared_ptr<SelectHeaderPresenterDelegate>& delegate) override;
    void popHeaderSelection() override;
    void finish() override;

    // Popped screens lose their presenters; popping the import screen ends the flow.
    void navigationControllerDidShow(platform::NavigationController& navigationController,
                                     const platform::NavigationTransition& transition) override;

private:
    std::shared_ptr<RepositoryFactory> m_repositoryFactory;
    std::weak_ptr<ImportViewController> m_importScreen;
    bool m_pickerShown = false;
};

} // namespace shelvara
