#pragma once
// The stacking the widget views share: children of known sizes placed one under the other or side by side
// with a spacing, the whole group centred in its bounds, each child centred across the stack or aligned to
// its leading edge. Children of no height (in a column) or width (in a row) take no place and no spacing.

#include <QRectF>
#include <QSizeF>
#include <vector>

namespace shelvara {

class WidgetStack {
public:
    enum class Alignment { leading, center };

    // The default spacing between the children of a stack, in points.
    static constexpr double defaultSpacing = 8;

    static QSizeF columnSize(const std::vector<QSizeF>& sizes, double spacing);
    static QSizeF rowSize(const std::vector<QSizeF>& sizes, double spacing);
    // The frames of the children, in order.
    static std::vector<QRectF> column(const std::vector<QSizeF>& sizes, const QRectF& bounds, double spacing,
                                      Alignment alignment = Alignment::center);
    static std::vector<QRectF> row(const std::vector<QSizeF>& sizes, const QRectF& bounds, double spacing);
};

} // namespace shelvara
