#pragma once
// The application's style: the desktop's own, but for the scroll bars, whose handle is drawn as the dark part
// of the bar over a plain track. The style Qt falls back to on a desktop without a style of its own draws the
// handle as a raised button, lighter than its groove, with an outline that all but vanishes on light grey
// backgrounds: the darker groove then reads as the handle, and every bar seems to point the wrong way (at
// the bottom while the view shows the top). Sizes, arrows and clicks stay the desktop style's.

#include <QProxyStyle>

namespace platform {

class ScrollBarStyle : public QProxyStyle {
    Q_OBJECT
public:
    // Over the desktop's default style when none is given.
    explicit ScrollBarStyle(QStyle* base = nullptr);

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget = nullptr) const override;
};

} // namespace platform
