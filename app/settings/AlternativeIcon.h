#pragma once
// The application icons the user can choose among. The raw value is the name the choice is stored under
// and the string-table key of its display name; each has a drawing in the kit's icon set.

#include <QHashFunctions>
#include <QIcon>
#include <QImage>
#include <QList>
#include <QString>
#include <optional>

namespace shelvara {

enum class AlternativeIcon { defaultIcon, blackIcon, whiteIcon, launchedIcon, bigSurIcon };

// "AppIconDefault", "AppIconBlack", "AppIconWhite", "AppIconLaunched", "AppIconBigSur".
QString rawValue(AlternativeIcon icon);
// The case whose raw value is exactly the text.
std::optional<AlternativeIcon> alternativeIconFromRawValue(const QString& rawValue);
// The drawing's name in the kit's icon set ("app-icon-default", ...).
QString assetName(AlternativeIcon icon);
QIcon picture(AlternativeIcon icon);
// Every case, in declaration order.
const QList<AlternativeIcon>& allAlternativeIcons();

inline size_t qHash(AlternativeIcon icon, size_t seed = 0) {
    return ::qHash(static_cast<int>(icon), seed);
}

} // namespace shelvara
