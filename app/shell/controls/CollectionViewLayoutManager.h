#pragma once
// The sections in which the book collections lay out books: rows of cards, a plain list (both in one to
// three columns by the width and size class) and a grid of covers whose column count follows the width.

#include "platform/ui/CollectionLayoutSection.h"
#include "platform/ui/LayoutEnvironment.h"

namespace shelvara {

class CollectionViewLayoutManager {
public:
    // 1 column up to 560 points; beyond, 3 from 1400 points in the regular size class, else 2; always 1 in
    // the compact or undefined size class.
    static int columnCount(const platform::LayoutEnvironment& environment);
    // The width divided by the item width, truncated; at least one column (also for a width narrower than
    // one item or a division that is not finite).
    static int coverGridColumnCount(double width, double itemWidth);

    platform::CollectionLayoutSection cardSection(const platform::LayoutEnvironment& environment,
                                                  int estimatedHeight) const;
    platform::CollectionLayoutSection listSection(const platform::LayoutEnvironment& environment) const;
    platform::CollectionLayoutSection coverGridSection(const platform::LayoutEnvironment& environment,
                                                       double itemWidth, int itemHeight) const;
};

} // namespace shelvara
