#pragma once
// The keyboard commands a presenter asks its screen to offer, with their keys, modifiers and title keys.
// The screen turns each into a platform key command bound to its own action.

#include "platform/ui/KeyCommand.h"

#include <QHashFunctions>
#include <QString>
#include <functional>

namespace shelvara {

// `deleteItem` stands for the command named "delete" (a C++ keyword).
enum class KeyAction {
    searchOnline,
    search,
    insertNew,
    addNew,
    sort,
    filter,
    select,
    settings,
    dismiss,
    save,
    deleteItem,
    edit
};

struct KeyActionInfo {
    QString input;
    int modifiers = 0;
    QString titleKey;
};

KeyActionInfo keyActionInfo(KeyAction action);
// The command of the action: its key, modifiers, and as title and discoverability title the localised
// text of its title key; choosing it runs the handler.
platform::KeyCommand keyCommand(KeyAction action, std::function<void()> handler);

inline size_t qHash(KeyAction action, size_t seed = 0) {
    return ::qHash(static_cast<int>(action), seed);
}

} // namespace shelvara
