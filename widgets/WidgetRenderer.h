#pragma once
// Draws one entry of either widget as a tile of its family: a rounded tile on the widgets' own background,
// with the entry's view inside; into a painter (the window's tiles) or into a picture (--render).

#include "widgets/WidgetEntry.h"
#include "widgets/WidgetFamily.h"

#include <QImage>
#include <QRectF>

class QPainter;

namespace shelvara {

class WidgetRenderer {
public:
    static constexpr double cornerRadius = 20;

    static void draw(QPainter& painter, const WidgetEntry& entry, WidgetFamily family, const QRectF& tile);
    // The tile at its family's size, `scale` pixels per point, transparent outside its rounded corners.
    static QImage render(const WidgetEntry& entry, WidgetFamily family, double scale);
};

} // namespace shelvara
