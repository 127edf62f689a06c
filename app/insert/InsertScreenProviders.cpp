/*
 * Registers a factory that builds a book form flow with a navigation controller of its own.
 */
#include "app/insert/InsertScreenProviders.h"

#include "app/insert/InsertCoordinator.h"
#include "app/shell/flow/ScreenProviders.h"
#include "app/shell/window/MainNavigationController.h"

namespace shelvara {

void installInsertProviders(ScreenProviders& providers) {
    providers.bookForm = [](ScreenProviders::Factory factory, const std::optional<Book>& bookToModify,
                            bool stored,
                            std::weak_ptr<InsertCoordinatorDelegate> delegate) -> ScreenProviders::Flow {
        // The flow is returned unstarted: the form is created and pushed only when start() is
        // called on it.
        auto form =
            std::make_shared<InsertCoordinator>(platform::ViewController::make<MainNavigationController>(),
                                                std::move(factory), bookToModify, stored);
        form->delegate = std::move(delegate);
        return form;
    };
}

} // namespace shelvara
