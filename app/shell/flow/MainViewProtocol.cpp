/*
 * Gives screens their default loading, saving and alert behaviour by finding the platform
 * controller in the same object and working through it. The methods ask screenController() first
 * and have an answer ready for when it finds none.
 */
#include "app/shell/flow/MainViewProtocol.h"

#include "app/shell/controls/LoadingAlert.h"
#include "app/shell/controls/SavingCover.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/ViewController.h"

namespace shelvara {

// The protocol does not derive from ViewController, so the dynamic_cast crosses to the other base
// of the concrete screen and gives null when there is none. The const_cast lets const methods such
// as isVisible() use it.
platform::ViewController* MainViewProtocol::screenController() const {
    return dynamic_cast<platform::ViewController*>(const_cast<MainViewProtocol*>(this));
}

bool MainViewProtocol::isVisible() const {
    auto* controller = screenController();
    return controller && controller->isViewVisible();
}

void MainViewProtocol::showLoading(std::function<void()> completion) {
    // Without a controller the completion still runs, at once, so a caller that carries on in it
    // is not left waiting.
    if (auto* controller = screenController())
        controller->present(makeLoadingAlert(), true, std::move(completion));
    else if (completion)
        completion();
}

void MainViewProtocol::hideLoading(std::function<void()> completion) {
    if (auto* controller = screenController())
        controller->dismiss(true, std::move(completion));
    else if (completion)
        completion();
}

void MainViewProtocol::setSaving(bool saving) {
    if (auto* controller = screenController())
        SavingCover::setSaving(*controller, saving);
}

void MainViewProtocol::showAlert(const std::optional<QString>& title, const std::optional<QString>& message,
                                 const std::vector<platform::AlertAction>& actions,
                                 platform::AlertStyle style) {
    auto* controller = screenController();
    // Without a controller the alert is dropped and none of its actions runs.
    if (!controller)
        return;
    auto alert = platform::ViewController::make<platform::AlertController>(title, message, style);
    for (const auto& action : actions)
        alert->addAction(action);
    controller->present(alert, true);
}

} // namespace shelvara
