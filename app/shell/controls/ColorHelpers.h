#pragma once
// Whether a colour counts as dark, so that text on it is drawn white (dark) or black (light): the relative
// luminance 0.2126 R + 0.7152 G + 0.0722 B of its components, without gamma correction, below 0.5.

#include <QColor>

namespace shelvara {

double relativeLuminance(const QColor& color);
// An invalid colour counts as black, so dark.
bool isDark(const QColor& color);
// White on a dark colour, black otherwise.
QColor textColorOn(const QColor& background);

} // namespace shelvara
