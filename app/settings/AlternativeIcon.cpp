/*
 * Translates icon cases to their raw values and asset names with two switches, and raw values back
 * to cases by search. The way back has no table of its own: it compares the text with rawValue for
 * each entry of allAlternativeIcons, so a new case belongs in both switches and in that list. A
 * case missing from the list could not be found from its name.
 */
#include "app/settings/AlternativeIcon.h"

#include "kit/model/Icons.h"

namespace shelvara {

QString rawValue(AlternativeIcon icon) {
    switch (icon) {
    case AlternativeIcon::defaultIcon:
        return QStringLiteral("AppIconDefault");
    case AlternativeIcon::blackIcon:
        return QStringLiteral("AppIconBlack");
    case AlternativeIcon::whiteIcon:
        return QStringLiteral("AppIconWhite");
    case AlternativeIcon::launchedIcon:
        return QStringLiteral("AppIconLaunched");
    case AlternativeIcon::bigSurIcon:
        return QStringLiteral("AppIconBigSur");
    }
    return {};
}

// The match is case-sensitive: "AppIconBlack" gives blackIcon, while "appiconblack" or the asset
// name "app-icon-black" gives nullopt.
std::optional<AlternativeIcon> alternativeIconFromRawValue(const QString& text) {
    for (AlternativeIcon icon : allAlternativeIcons())
        if (rawValue(icon) == text)
            return icon;
    return std::nullopt;
}

QString assetName(AlternativeIcon icon) {
    switch (icon) {
    case AlternativeIcon::defaultIcon:
        return QStringLiteral("app-icon-default");
    case AlternativeIcon::blackIcon:
        return QStringLiteral("app-icon-black");
    case AlternativeIcon::whiteIcon:
        return QStringLiteral("app-icon-white");
    case AlternativeIcon::launchedIcon:
        return QStringLiteral("app-icon-launched");
    case AlternativeIcon::bigSurIcon:
        return QStringLiteral("app-icon-big-sur");
    }
    return {};
}

QIcon picture(AlternativeIcon icon) {
    return Icons::icon(assetName(icon));
}

const QList<AlternativeIcon>& allAlternativeIcons() {
    static const QList<AlternativeIcon> all{AlternativeIcon::defaultIcon, AlternativeIcon::blackIcon,
                                            AlternativeIcon::whiteIcon, AlternativeIcon::launchedIcon,
                                            AlternativeIcon::bigSurIcon};
    return all;
}

} // namespace shelvara
