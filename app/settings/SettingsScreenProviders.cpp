/*
 * Fills two slots of the shell's provider table with factories, so the shell can start the
 * settings and welcome flows without naming their coordinators; a coordinator is built when its
 * slot is called.
 */
#include "app/settings/SettingsScreenProviders.h"

#include "app/settings/OnboardingCoordinator.h"
#include "app/settings/SettingCoordinator.h"
#include "app/shell/flow/ScreenProviders.h"
#include "app/shell/window/MainNavigationController.h"

namespace shelvara {

void installSettingsProviders(ScreenProviders& providers) {
    providers.settings = [](ScreenProviders::Navigation navigation, ScreenProviders::Factory factory,
                            bool showDismiss, const AppLinks& links) -> std::shared_ptr<Coordinator> {
        return std::make_shared<SettingCoordinator>(std::move(navigation), std::move(factory), showDismiss,
                                                    links);
    };
    // The settings run in the navigation the caller passes in; this flow gets a new navigation
    // controller per call.
    providers.onboarding = []() -> ScreenProviders::Flow {
        return std::make_shared<OnboardingCoordinator>(
            platform::ViewController::make<MainNavigationController>());
    };
}

} // namespace shelvara
