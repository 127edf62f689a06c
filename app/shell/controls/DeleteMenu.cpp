/*
 * Wraps an action in a menu with a single entry, which posts it to the main queue with a delay
 * when chosen.
 */
#include "app/shell/controls/DeleteMenu.h"

#include "kit/model/Icons.h"
#include "platform/core/Localized.h"
#include "platform/dispatch/DispatchQueue.h"

namespace shelvara {

std::shared_ptr<platform::Menu> DeleteMenu::make(std::function<void()> action) {
    auto remove = platform::MenuAction::make(platform::Localized::string(QStringLiteral("Delete")), Icons::trash(),
                                             [action = std::move(action)] {
                                                 platform::DispatchQueue::main().asyncAfter(delay, action);
                                             });
    // Set before the entry is copied into the menu's list; later changes to this local would not
    // reach the menu.
    remove.destructive = true;
    remove.identifier = QStringLiteral("Delete");
    return std::make_shared<platform::Menu>(QString(), std::vector<platform::Menu::Element>{remove});
}

} // namespace shelvara
