/*
 * Maps each screen group to its fixed name through a switch without a default, which lets
 * compilers warn when a new group has no case.
 */
#include "app/shell/flow/AppStoryboard.h"

namespace shelvara {

QString storyboardName(AppStoryboard storyboard) {
    switch (storyboard) {
    case AppStoryboard::main:
        return QStringLiteral("Main");
    case AppStoryboard::search:
        return QStringLiteral("Search");
    case AppStoryboard::edit:
        return QStringLiteral("Edit");
    case AppStoryboard::settings:
        return QStringLiteral("Settings");
    case AppStoryboard::statistic:
        return QStringLiteral("Statistic");
    case AppStoryboard::lend:
        return QStringLiteral("Lend");
    case AppStoryboard::details:
        return QStringLiteral("Details");
    case AppStoryboard::quotes:
        return QStringLiteral("Quotes");
    }
    // Reached only by a value outside the enumerators; the result is a null string.
    return {};
}

} // namespace shelvara
