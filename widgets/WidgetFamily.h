#pragma once
// The sizes a desktop widget comes in, with their tile size in points and the names the command line and
// the preferences use ("small", "medium", "large").

#include <QList>
#include <QSizeF>
#include <QString>
#include <optional>

namespace shelvara {

enum class WidgetFamily { systemSmall, systemMedium, systemLarge };

class WidgetFamilies {
public:
    // The tile of the family: 170 × 170, 364 × 170 or 364 × 382 points.
    static QSizeF pointSize(WidgetFamily family);
    static QString name(WidgetFamily family);
    // The family of a name; nullopt for any other text.
    static std::optional<WidgetFamily> fromName(const QString& name);
    // The localised name shown in menus.
    static QString displayName(WidgetFamily family);
};

} // namespace shelvara
