#include "widgets/TextStyle.h"

#include <QGuiApplication>

namespace shelvara {

double TextStyles::pointSize(TextStyle style) {
    switch (style) {
    case TextStyle::title:
        return 28;
    case TextStyle::headline:
    case TextStyle::body:
        return 17;
    case TextStyle::subheadline:
        return 15;
    case TextStyle::footnote:
        return 13;
    case TextStyle::caption:
        return 12;
    case TextStyle::caption2:
        break;
    }
    return 11;
}

QFont TextStyles::font(TextStyle style) {
    QFont font = QGuiApplication::font();
    // Sizes are points of the widget's own drawing, which the painter scales: pixels at scale 1.
    font.setPixelSize(int(pointSize(style)));
    font.setWeight(style == TextStyle::headline ? QFont::DemiBold : QFont::Normal);
    return font;
}

} // namespace shelvara
