#pragma once
// The context menu of a list item whose one action is the destructive "Delete": choosing it runs the
// action three quarters of a second later, once the menu has gone, without asking again. The action
// holds what it needs weakly; it decides itself whether there is still something to delete.

#include "platform/ui/Menu.h"

#include <chrono>
#include <functional>
#include <memory>

namespace shelvara {

class DeleteMenu {
public:
    static constexpr std::chrono::milliseconds delay{750};

    static std::shared_ptr<platform::Menu> make(std::function<void()> action);
};

} // namespace shelvara
