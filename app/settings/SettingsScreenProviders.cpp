#include "app/settings/SettingsScreenProviders.h"

#include "app/settings/SettingCoordinator.h"
#include "app/shell/flow/ScreenProviders.h"

namespace shelvara {

void installSettingsProviders(ScreenProviders& providers) {
    providers.settings = [](ScreenProviders::Navigation navigation, ScreenProviders::Factory factory,
                            bool showDismiss, const AppLinks& links) -> std::shared_ptr<Coordinator> {
        return std::make_shared<SettingCoordinator>(std::move(navigation), std::move(factory), showDismiss,
                                                    links);
    };
}

} // namespace shelvara
