/*
 * Builds the waiting alert with no title and a 50 by 50 spinner that is already turning when the
 * alert is returned; showing it and closing it when the task ends is left to the caller.
 */
#include "app/shell/controls/LoadingAlert.h"

#include "app/shell/controls/SpinnerView.h"
#include "platform/core/Localized.h"

namespace shelvara {

std::shared_ptr<platform::AlertController> makeLoadingAlert() {
    auto alert = platform::ViewController::make<platform::AlertController>(
        std::nullopt, platform::Localized::string(QStringLiteral("WaitLoading")),
        platform::AlertController::Style::alert);
    auto* spinner = new SpinnerView;
    spinner->setFixedSize(50, 50);
    spinner->animate();
    alert->setAccessoryWidget(spinner);
    alert->setModalInPresentation(true);
    return alert;
}

} // namespace shelvara
