#pragma once
// What the settings screens share: the grouped background behind their lists and the lookup of their
// texts by string-table key.

#include "platform/core/Localized.h"

#include <QColor>
#include <QLatin1String>
#include <QString>

class QWidget;

namespace shelvara {

inline QColor settingsGroupedBackground() {
    return QColor(242, 242, 247);
}

inline QString settingsText(const char* key) {
    return platform::Localized::string(QLatin1String(key));
}

// A new view that fills its background with the grouped background colour.
QWidget* makeGroupedBackgroundView();

} // namespace shelvara
