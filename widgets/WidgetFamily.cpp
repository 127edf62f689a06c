/*
 * Maps each widget family to its tile size, its stored name and its menu name, and turns a stored
 * name back into a family. The three switches leave large to the final return, so every path gives
 * a value.
 */
#include "widgets/WidgetFamily.h"

#include "platform/core/Localized.h"

namespace shelvara {

QSizeF WidgetFamilies::pointSize(WidgetFamily family) {
    switch (family) {
    case WidgetFamily::systemSmall:
        return {170, 170};
    case WidgetFamily::systemMedium:
        return {364, 170};
    case WidgetFamily::systemLarge:
        break;
    }
    return {364, 382};
}

QString WidgetFamilies::name(WidgetFamily family) {
    switch (family) {
    case WidgetFamily::systemSmall:
        return QStringLiteral("small");
    case WidgetFamily::systemMedium:
        return QStringLiteral("medium");
    case WidgetFamily::systemLarge:
        break;
    }
    return QStringLiteral("large");
}

// Compares with name() for each family, so the two stay each other's inverse without a second
// table. The match is exact and case matters: "small" gives systemSmall, while "Small" or an empty
// text gives nullopt.
std::optional<WidgetFamily> WidgetFamilies::fromName(const QString& name) {
    for (WidgetFamily family :
         {WidgetFamily::systemSmall, WidgetFamily::systemMedium, WidgetFamily::systemLarge})
        if (name == WidgetFamilies::name(family))
            return family;
    return std::nullopt;
}

QString WidgetFamilies::displayName(WidgetFamily family) {
    switch (family) {
    case WidgetFamily::systemSmall:
        return platform::Localized::string(QStringLiteral("WidgetSizeSmall"));
    case WidgetFamily::systemMedium:
        return platform::Localized::string(QStringLiteral("WidgetSizeMedium"));
    case WidgetFamily::systemLarge:
        break;
    }
    return platform::Localized::string(QStringLiteral("WidgetSizeLarge"));
}

} // namespace shelvara
