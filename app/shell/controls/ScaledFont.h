#pragma once
// System fonts at the sizes the screens are designed with (in points, one point a pixel at scale 1),
// scaled by the user's text size: the application font's size against the desktop's usual 10 points.

#include <QFont>

namespace shelvara {

class ScaledFont {
public:
    enum class TextStyle { headline, callout, caption1, title2, body };

    // The factor by which the user's text size differs from the designed sizes.
    static double textScale();
    static QFont system(double points, QFont::Weight weight = QFont::Normal);
    // The preferred font of a text style.
    static QFont preferred(TextStyle style);
    // A font's size in points as the layouts count it (its pixel size, or its point size when it has none).
    static double size(const QFont& font);
};

} // namespace shelvara
