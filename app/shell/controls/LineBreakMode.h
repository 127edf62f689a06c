#pragma once
// How a one-line title that does not fit is cut, as the integer modes the screens pass: clipped, or
// shortened with an ellipsis at the head, the tail or the middle (the default for tags).

#include <Qt>

namespace shelvara {

enum class LineBreakMode {
    byWordWrapping = 0,
    byCharWrapping,
    byClipping,
    byTruncatingHead,
    byTruncatingTail,
    byTruncatingMiddle
};

inline Qt::TextElideMode elideMode(LineBreakMode mode) {
    switch (mode) {
    case LineBreakMode::byTruncatingHead:
        return Qt::ElideLeft;
    case LineBreakMode::byTruncatingTail:
        return Qt::ElideRight;
    case LineBreakMode::byTruncatingMiddle:
        return Qt::ElideMiddle;
    default:
        return Qt::ElideNone;
    }
}

} // namespace shelvara
