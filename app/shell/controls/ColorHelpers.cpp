/*
 * Weighs a colour's components into one brightness value, from which the text colour follows.
 */
#include "app/shell/controls/ColorHelpers.h"

namespace shelvara {

double relativeLuminance(const QColor& color) {
    if (!color.isValid())
        return 0;
    const QColor rgb = color.toRgb();
    return 0.2126 * rgb.redF() + 0.7152 * rgb.greenF() + 0.0722 * rgb.blueF();
}

bool isDark(const QColor& color) {
    return relativeLuminance(color) < 0.5;
}

// Pure green weighs 0.7152 and gets black text, pure red 0.2126 and white.
QColor textColorOn(const QColor& background) {
    return isDark(background) ? QColor(Qt::white) : QColor(Qt::black);
}

} // namespace shelvara
