#pragma once
// The layout of one section of a collection view: rows of a fixed number of equal-width columns, the row
// height (fixed, or an estimate that the cells refine), the spacing between items and between rows, and
// the section's insets. A section may have a header band above its items, and may fill its columns one
// after the other (stacks of different heights) instead of row by row.

#include <QMargins>
#include <vector>

namespace platform {

struct CollectionLayoutSection {
    int columns = 1;
    int itemHeight = 44;
    // True: itemHeight is an estimate and each row grows or shrinks to its cells' heights.
    bool estimatedHeight = false;
    int interItemSpacing = 0;
    int interGroupSpacing = 0;
    QMargins contentInsets;
    // The height of the header the data source draws above the items, below the top inset and inside the
    // side insets; 0 for none. A section without items shows no header.
    int headerHeight = 0;
    // Space between the header and the first items.
    int headerSpacing = 0;
    // When not empty, the items fill the columns one column after another: the first columnItemCounts[0]
    // items stack in the first column, the next columnItemCounts[1] in the second, and so on; items beyond
    // the counts go to the last column. Each item keeps its own height (interGroupSpacing between two
    // items of a column), so the columns may end at different heights.
    std::vector<int> columnItemCounts;
};

} // namespace platform
