/*
 * Fills the statistics provider with a lambda that builds a StatisticsCoordinator, handing over
 * the navigation and the factory and copying the links; the screen itself waits for start().
 */
#include "app/statistics/StatisticsScreenProviders.h"

#include "app/shell/flow/ScreenProviders.h"
#include "app/statistics/StatisticsCoordinator.h"

namespace shelvara {

void installStatisticsProviders(ScreenProviders& providers) {
    providers.statistics = [](ScreenProviders::Navigation navigation, ScreenProviders::Factory factory,
                              const AppLinks& links) -> std::shared_ptr<Coordinator> {
        return std::make_shared<StatisticsCoordinator>(std::move(navigation), std::move(factory), links);
    };
}

} // namespace shelvara
