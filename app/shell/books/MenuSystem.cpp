/*
 * Keeps one process-wide flag, true at the start, that is read and switched atomically.
 */
#include "app/shell/books/MenuSystem.h"

#include <atomic>

namespace shelvara {

namespace {
std::atomic<bool> menusAvailable{true};
}

bool MenuSystem::barItemMenusAvailable() {
    return menusAvailable.load();
}

void MenuSystem::setBarItemMenusAvailable(bool available) {
    menusAvailable.store(available);
}

} // namespace shelvara
