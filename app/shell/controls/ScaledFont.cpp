/*
 * Derives fonts from the application font, replacing its size with a pixel size: the designed size
 * times the user's text scale. The text styles are fixed pairs of size and weight passed through
 * system.
 */
#include "app/shell/controls/ScaledFont.h"

#include <QGuiApplication>
#include <cmath>

namespace shelvara {

double ScaledFont::textScale() {
    const QFont base = QGuiApplication::font();
    // A font sized in pixels reports a point size of -1; it counts as 10 points, which gives scale
    // 1.
    const double points = base.pointSizeF() > 0 ? base.pointSizeF() : 10.0;
    // Desktops ship 9 to 11 point fonts; only a deliberate change of the user's size scales the layouts.
    const double scale = points / 10.0;
    return std::abs(scale - 1.0) <= 0.1 ? 1.0 : scale;
}

QFont ScaledFont::system(double points, QFont::Weight weight) {
    QFont font = QGuiApplication::font();
    // With a 12 point application font the scale is 1.2, so 17 becomes 20.4 and rounds to 20.
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(points * textScale()))));
    font.setWeight(weight);
    return font;
}

QFont ScaledFont::preferred(TextStyle style) {
    switch (style) {
    case TextStyle::headline:
        return system(17, QFont::DemiBold);
    case TextStyle::callout:
        return system(16);
    case TextStyle::caption1:
        return system(12);
    case TextStyle::title2:
        return system(22);
    case TextStyle::body:
        break;
    }
    return system(17);
}

double ScaledFont::size(const QFont& font) {
    return font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF();
}

} // namespace shelvara
