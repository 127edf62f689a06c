#pragma once
// Where the settings open what other screen areas build: the managers of tags, series, authors and
// categories (the name lists of the taxonomy area, with the settings flow in their roles), and the lending
// flow. Each is made in one place here.

#include "app/shell/startup/AppLinks.h"

#include <memory>

namespace platform {
class NavigationController;
class ViewController;
} // namespace platform

namespace shelvara {

class Coordinator;
class RepositoryFactory;
class SettingCoordinator;

class ManagerScreens {
public:
    enum class Kind { tags, series, authors, categories };

    // The manager's screen with its presenter, for the settings flow to show beside its list; the flow
    // plays the manager's coordinator role.
    static std::shared_ptr<platform::ViewController>
    manager(Kind kind, bool selectable, const std::shared_ptr<RepositoryFactory>& factory,
            const std::shared_ptr<SettingCoordinator>& flow);
    // The lending flow in the navigation controller, not started.
    static std::shared_ptr<Coordinator> lending(std::shared_ptr<platform::NavigationController> navigation,
                                                std::shared_ptr<RepositoryFactory> factory,
                                                const AppLinks& links);
};

} // namespace shelvara
