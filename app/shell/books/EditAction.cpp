/*
 * Maps each bulk action to a raw text, an icon and a title, and finds the action again from its
 * text. The texts from rawValue serve the reverse search and the string table alike, so changing
 * one changes both uses.
 */
#include "app/shell/books/EditAction.h"

#include "kit/model/Icons.h"
#include "platform/core/Localized.h"

namespace shelvara {

QString rawValue(EditAction action) {
    switch (action) {
    case EditAction::series:
        return QStringLiteral("AddSeries");
    case EditAction::tags:
        return QStringLiteral("AddTags");
    case EditAction::moveToWishlist:
        return QStringLiteral("MoveToWishlist");
    case EditAction::moveToLibrary:
        // Leaves the switch for the return below it, which gives every path a value.
        break;
    }
    return QStringLiteral("MoveToLibrary");
}

std::optional<EditAction> editActionFromRawValue(const QString& raw) {
    // Compares with rawValue itself, so the two directions cannot drift apart.
    for (EditAction action : allEditActions)
        if (rawValue(action) == raw)
            return action;
    return std::nullopt;
}

QIcon image(EditAction action) {
    switch (action) {
    case EditAction::series:
        return Icons::series();
    case EditAction::tags:
        return Icons::tag();
    case EditAction::moveToWishlist:
        return Icons::wishlistSelected();
    case EditAction::moveToLibrary:
        break;
    }
    return Icons::librarySelected();
}

QString localizedString(EditAction action) {
    return platform::Localized::string(rawValue(action));
}

} // namespace shelvara
