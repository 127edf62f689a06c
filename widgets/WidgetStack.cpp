/*
 * Measures and places children along one axis. Both sizes come from one helper that works on a
 * vertical stack, and column() and row() use that total to centre the group before walking the
 * children. Placing has to skip the same children and add the same spacing as measuring, or the
 * group would sit off centre.
 */
#include "widgets/WidgetStack.h"

#include <algorithm>

namespace shelvara {

namespace {

// The size of the children stacked along one axis: lengths added with the spacing, the widest across.
QSizeF stacked(const std::vector<QSizeF>& sizes, double spacing, bool vertical) {
    double across = 0;
    double along = 0;
    int placed = 0;
    for (const QSizeF& size : sizes) {
        // A row is measured as a column with width and height swapped, then swapped back at the
        // end.
        const QSizeF oriented = vertical ? size : size.transposed();
        if (oriented.height() <= 0)
            continue;
        across = std::max(across, oriented.width());
        // Spacing goes before each placed child but the first: heights 20, 0 and 30 with spacing 8
        // add up to 58.
        along += oriented.height() + (placed++ > 0 ? spacing : 0);
    }
    return vertical ? QSizeF(across, along) : QSizeF(along, across);
}

} // namespace

QSizeF WidgetStack::columnSize(const std::vector<QSizeF>& sizes, double spacing) {
    return stacked(sizes, spacing, true);
}

QSizeF WidgetStack::rowSize(const std::vector<QSizeF>& sizes, double spacing) {
    return stacked(sizes, spacing, false);
}

std::vector<QRectF> WidgetStack::column(const std::vector<QSizeF>& sizes, const QRectF& bounds,
                                        double spacing, Alignment alignment) {
    const QSizeF total = columnSize(sizes, spacing);
    // In bounds 100 high, a total of 58 starts 21 below the top. A group taller than the bounds
    // starts at their top and runs over the bottom.
    double y = bounds.top() + std::max(0.0, (bounds.height() - total.height()) / 2);
    std::vector<QRectF> frames;
    bool first = true;
    for (const QSizeF& size : sizes) {
        const double width = std::min(size.width(), bounds.width());
        const double x =
            alignment == Alignment::center ? bounds.left() + (bounds.width() - width) / 2 : bounds.left();
        // An empty child still gets a frame, so the frames keep the same indexes as the sizes.
        if (size.height() <= 0) {
            frames.emplace_back(x, y, width, 0);
            continue;
        }
        if (!first)
            y += spacing;
        first = false;
        frames.emplace_back(x, y, width, size.height());
        y += size.height();
    }
    return frames;
}

std::vector<QRectF> WidgetStack::row(const std::vector<QSizeF>& sizes, const QRectF& bounds, double spacing) {
    const QSizeF total = rowSize(sizes, spacing);
    double x = bounds.left() + std::max(0.0, (bounds.width() - total.width()) / 2);
    std::vector<QRectF> frames;
    bool first = true;
    for (const QSizeF& size : sizes) {
        // Unlike widths in a column, heights are not limited to the bounds: a taller child sticks
        // out equally above and below.
        const double y = bounds.top() + (bounds.height() - size.height()) / 2;
        if (size.width() <= 0) {
            frames.emplace_back(x, y, 0, size.height());
            continue;
        }
        if (!first)
            x += spacing;
        first = false;
        frames.emplace_back(x, y, size.width(), size.height());
        x += size.width();
    }
    return frames;
}

} // namespace shelvara
