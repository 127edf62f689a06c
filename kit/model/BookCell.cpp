/*
 * Maps each book layout to a string-table key and a symbol name, from which its localised name and
 * its icon are then looked up.
 */
#include "kit/model/BookCell.h"

#include "kit/model/Icons.h"
#include "platform/core/Localized.h"

namespace shelvara {

QString localizedStringKey(BookCell cell) {
    switch (cell) {
    case BookCell::standard:
        return QStringLiteral("StandardLayout");
    case BookCell::compact:
        return QStringLiteral("CompactLayout");
    case BookCell::littleCard:
        return QStringLiteral("LittleCardLayout");
    case BookCell::bigCard:
        return QStringLiteral("BigCardLayout");
    case BookCell::list:
        return QStringLiteral("ListLayout");
    }
    // Reached only by a value that is no enumerator, such as a cast 7, which counts as standard.
    // The switch has no default, so a compiler that checks enum switches can point out a layout
    // added without a key.
    return QStringLiteral("StandardLayout");
}

QString localizedString(BookCell cell) {
    return platform::Localized::string(localizedStringKey(cell));
}

QString symbolName(BookCell cell) {
    switch (cell) {
    case BookCell::standard:
        return QStringLiteral("rectangle");
    case BookCell::compact:
        return QStringLiteral("rectangle.grid.1x2");
    case BookCell::littleCard:
        return QStringLiteral("rectangle.grid.3x2");
    case BookCell::bigCard:
        return QStringLiteral("rectangle.grid.2x2");
    case BookCell::list:
        return QStringLiteral("list.dash");
    }
    // Same fallback as for the name, so both describe the standard layout.
    return QStringLiteral("rectangle");
}

std::optional<QIcon> image(BookCell cell) {
    return Icons::named(symbolName(cell));
}

} // namespace shelvara
