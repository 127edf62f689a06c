/*
 * Maps a keyboard action to its key, modifiers and title key, and builds a platform key command
 * from them. keyCommand takes its data from keyActionInfo, localises the title key and attaches
 * the handler, so a shortcut is changed in one place, the switch. Nothing is stored between calls.
 */
#include "app/shell/flow/KeyAction.h"

#include "platform/core/Localized.h"

namespace shelvara {

KeyActionInfo keyActionInfo(KeyAction action) {
    using platform::KeyCommand;
    switch (action) {
    case KeyAction::searchOnline:
        return {QStringLiteral("N"), KeyCommand::command | KeyCommand::option,
                QStringLiteral("SearchOnline")};
    case KeyAction::search:
        return {QStringLiteral("F"), KeyCommand::command, QStringLiteral("Search")};
    // Command+N, as for addNew below; only the title key differs, so the two cannot be told apart
    // by their key.
    case KeyAction::insertNew:
        return {QStringLiteral("N"), KeyCommand::command, QStringLiteral("Insert")};
    case KeyAction::addNew:
        return {QStringLiteral("N"), KeyCommand::command, QStringLiteral("Add")};
    case KeyAction::sort:
        return {QStringLiteral("S"), KeyCommand::command | KeyCommand::option, QStringLiteral("SortTitle")};
    case KeyAction::filter:
        return {QStringLiteral("F"), KeyCommand::command | KeyCommand::option, QStringLiteral("Filter")};
    case KeyAction::select:
        return {QStringLiteral("S"), KeyCommand::command | KeyCommand::shift, QStringLiteral("Select")};
    case KeyAction::settings:
        return {QStringLiteral(","), KeyCommand::command, QStringLiteral("Settings")};
    case KeyAction::dismiss:
        return {QStringLiteral("W"), KeyCommand::command, QStringLiteral("Dismiss")};
    case KeyAction::save:
        return {QStringLiteral("S"), KeyCommand::command, QStringLiteral("Save")};
    case KeyAction::deleteItem:
        // Code point 8 is a control character with no printed form, so the key is built from its
        // number.
        return {QString(QChar(8)), KeyCommand::command, QStringLiteral("Delete")};
    case KeyAction::edit:
        return {QStringLiteral("E"), KeyCommand::command, QStringLiteral("Edit")};
    }
    // Reached only by a value outside the enumerators: empty key, no modifiers, empty title key.
    return {};
}

platform::KeyCommand keyCommand(KeyAction action, std::function<void()> handler) {
    const KeyActionInfo info = keyActionInfo(action);
    const QString title = platform::Localized::string(info.titleKey);
    return platform::KeyCommand{info.input, info.modifiers, title, title, std::move(handler)};
}

} // namespace shelvara
