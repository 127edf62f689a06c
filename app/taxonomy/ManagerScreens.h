#pragma once
// The managers of tags, series, authors and categories that the settings show beside their list: the same
// name lists and presenters as the pickers, without a delegate, each made in one place here. The settings
// reach them through ScreenProviders::manager.

#include "app/shell/flow/ScreenProviders.h"

#include <functional>
#include <memory>

namespace platform {
class ViewController;
} // namespace platform

namespace shelvara {

class RepositoryFactory;

class ManagerScreens {
public:
    // The manager's screen with its presenter; finish: what a manager that gives up calls (the settings
    // flow ends).
    static std::shared_ptr<platform::ViewController>
    manager(ScreenProviders::ManagerKind kind, bool selectable,
            const std::shared_ptr<RepositoryFactory>& factory, std::function<void()> finish);
};

} // namespace shelvara
