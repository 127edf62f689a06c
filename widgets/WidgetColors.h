#pragma once
// The standard colours the widget views draw with (the status symbols' orange, red, green, yellow and
// white, the pure green of the progress ring, the secondary gray) and the colours of a widget tile without
// a background of its own, which follow the light or dark appearance.

#include <QColor>

namespace shelvara {

class WidgetColors {
public:
    static QColor orange() { return QColor(255, 149, 0); }
    static QColor red() { return QColor(255, 59, 48); }
    static QColor green() { return QColor(52, 199, 89); }
    static QColor yellow() { return QColor(255, 204, 0); }
    static QColor white() { return QColor(255, 255, 255); }
    static QColor gray() { return QColor(142, 142, 147); }
    // Red 0, green 1, blue 0.
    static QColor pureGreen() { return QColor(0, 255, 0); }

    // The tile's own background and text colour.
    static QColor background();
    static QColor foreground();
};

} // namespace shelvara
