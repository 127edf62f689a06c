#pragma once
// What the settings screens share: the grouped background behind their lists, the lookup of their texts
// by string-table key, and the resize of the navigation bar once a screen is about to show.

#include "platform/core/Localized.h"

#include <QColor>
#include <QLatin1String>
#include <QString>

class QWidget;

namespace platform {
class ViewController;
}

namespace shelvara {

inline QColor settingsGroupedBackground() {
    return QColor(242, 242, 247);
}

inline QString settingsText(const char* key) {
    return platform::Localized::string(QLatin1String(key));
}

// A new view that fills its background with the grouped background colour.
QWidget* makeGroupedBackgroundView();
// On the next turn of the main queue, while the screen still exists, its navigation bar takes the size
// that fits its items.
void sizeNavigationBarToFitLater(platform::ViewController& screen);

} // namespace shelvara
