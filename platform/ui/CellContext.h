#pragma once
// Where and in which state a collection view asks for one cell to be drawn or clicked.

#include "platform/ui/IndexPath.h"

#include <QPalette>
#include <QRect>

class QWidget;

namespace platform {

struct CellContext {
    QRect rect;
    IndexPath indexPath;
    bool highlighted = false; // pressed
    bool hovered = false;
    bool focused = false; // the keyboard's current item
    bool dropTarget = false;
    QPalette palette;
    QWidget* widget = nullptr;
};

} // namespace platform
