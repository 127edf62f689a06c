/*
 * Chooses the tile's two colours at each call from the appearance Colors reports then, white text
 * for dark and black for light, keeping nothing between calls.
 */
#include "widgets/WidgetColors.h"

#include "kit/model/Colors.h"

namespace shelvara {

QColor WidgetColors::background() {
    return Colors::currentAppearance() == Colors::Appearance::dark ? QColor(28, 28, 30)
                                                                   : QColor(255, 255, 255);
}

QColor WidgetColors::foreground() {
    return Colors::currentAppearance() == Colors::Appearance::dark ? QColor(255, 255, 255) : QColor(0, 0, 0);
}

} // namespace shelvara
