/*
 * Fills three slots of ScreenProviders with factories, so that other code can open search, sorting
 * or filtering without including these coordinators. Each call builds a new coordinator around a
 * new MainNavigationController and returns it without calling start. The lambdas capture nothing,
 * so they depend only on their arguments.
 */
#include "app/search/SearchScreenProviders.h"

#include "app/search/FilteringCoordinator.h"
#include "app/search/SearchCoordinator.h"
#include "app/search/SortCoordinator.h"
#include "app/shell/flow/ScreenProviders.h"
#include "app/shell/window/MainNavigationController.h"

namespace shelvara {

void installSearchProviders(ScreenProviders& providers) {
    providers.search = [](ScreenProviders::Factory factory,
                          const std::optional<QString>& text) -> ScreenProviders::Flow {
        return std::make_shared<SearchCoordinator>(platform::ViewController::make<MainNavigationController>(),
                                                   std::move(factory), text);
    };
    providers.sort = [](const QList<Sort>& selectedSort,
                        std::weak_ptr<SortingCoordinatorDelegate> delegate) -> ScreenProviders::Flow {
        auto coordinator = std::make_shared<SortCoordinator>(
            platform::ViewController::make<MainNavigationController>(), selectedSort);
        // The delegate is set here, while the concrete coordinator type is still at hand; the
        // caller gets only the Flow type that the three providers share.
        coordinator->delegate = std::move(delegate);
        return coordinator;
    };
    providers.filter = [](ScreenProviders::Factory factory, const Filter& selectedFilter,
                          const BookListType& bookListType,
                          std::weak_ptr<FilteringCoordinatorDelegate> delegate) -> ScreenProviders::Flow {
        auto coordinator =
            std::make_shared<FilteringCoordinator>(platform::ViewController::make<MainNavigationController>(),
                                                   std::move(factory), selectedFilter, bookListType);
        coordinator->delegate = std::move(delegate);
        return coordinator;
    };
}

} // namespace shelvara
