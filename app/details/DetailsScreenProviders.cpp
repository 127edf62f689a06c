/*
 * Sets the details entry of the providers to a function that builds a new coordinator, with its
 * own navigation controller, on each call and moves the factory into it.
 */
#include "app/details/DetailsScreenProviders.h"

#include "app/details/DetailCoordinator.h"
#include "app/shell/flow/ScreenProviders.h"
#include "app/shell/window/MainNavigationController.h"

namespace shelvara {

void installDetailsProviders(ScreenProviders& providers) {
    providers.details = [](ScreenProviders::Factory factory, const Book& book,
                           bool showDismiss) -> ScreenProviders::Flow {
        return std::make_shared<DetailCoordinator>(platform::ViewController::make<MainNavigationController>(),
                                                   std::move(factory), book, showDismiss);
    };
}

} // namespace shelvara
