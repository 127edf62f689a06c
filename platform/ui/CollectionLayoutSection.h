#pragma once
// The layout of one section of a collection view: rows of a fixed number of equal-width columns, the row
// height (fixed, or an estimate that the cells refine), the spacing between items and between rows, and
// the section's insets.

#include <QMargins>

namespace platform {

struct CollectionLayoutSection {
    int columns = 1;
    int itemHeight = 44;
    // True: itemHeight is an estimate and each row grows or shrinks to its cells' heights.
    bool estimatedHeight = false;
    int interItemSpacing = 0;
    int interGroupSpacing = 0;
    QMargins contentInsets;
};

} // namespace platform
