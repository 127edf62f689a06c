/*
 * Fills two slots of the screen providers with factories, so that other areas can open the lending
 * flows without including their coordinators.
 */
#include "app/lending/LendingScreenProviders.h"

#include "app/lending/LendCoordinator.h"
#include "app/lending/SelectContactCoordinator.h"
#include "app/shell/flow/ScreenProviders.h"
#include "app/shell/window/MainNavigationController.h"

namespace shelvara {

void installLendingProviders(ScreenProviders& providers) {
    providers.contactPicker =
        [](ScreenProviders::Factory factory,
           std::weak_ptr<SelectContactPresenterDelegate> delegate) -> ScreenProviders::Flow {
        // The contact picker closes itself once a contact was chosen (or when the reader closes it).
        auto picker = std::make_shared<SelectContactCoordinator>(
            platform::ViewController::make<MainNavigationController>(), std::move(factory));
        // The delegate has to be set before the flow starts, because start() passes it on to the
        // presenter it creates. The picker is returned unstarted; starting it is up to the caller.
        picker->setDelegate(std::move(delegate));
        return picker;
    };
    providers.lending = [](ScreenProviders::Navigation navigation, ScreenProviders::Factory factory,
                           const AppLinks& links) -> ScreenProviders::Flow {
        return std::make_shared<LendCoordinator>(std::move(navigation), std::move(factory), links);
    };
}

} // namespace shelvara
