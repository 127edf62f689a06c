/*
 * Turns the container's width and size class into section descriptions. Cards and list rows share
 * columnCount and have estimated heights, while the cover grid divides the width by the item width
 * and has fixed heights. Nothing is stored, so each section depends only on the arguments.
 */
#include "app/shell/controls/CollectionViewLayoutManager.h"

#include <cmath>
#include <limits>

namespace shelvara {

int CollectionViewLayoutManager::columnCount(const platform::LayoutEnvironment& environment) {
    // The width is tested before the size class, so a regular container of 500 points still gets
    // one column.
    if (environment.containerWidth <= 560)
        return 1;
    if (environment.horizontalSizeClass == platform::SizeClass::regular)
        return environment.containerWidth >= 1400 ? 3 : 2;
    return 1;
}

// A width of 700 and items of 160 give 4.375, so 4 columns. Spacing and insets take no part in the
// division.
int CollectionViewLayoutManager::coverGridColumnCount(double width, double itemWidth) {
    const double columns = width / itemWidth;
    // An item width of zero gives infinity or NaN and ends here, as does a negative quotient.
    if (!std::isfinite(columns) || columns < 1)
        return 1;
    // Converting a double beyond the range of int is undefined, so the value is capped before the
    // cast.
    if (columns >= static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    return static_cast<int>(columns); // truncated towards zero
}

platform::CollectionLayoutSection
CollectionViewLayoutManager::cardSection(const platform::LayoutEnvironment& environment,
                                         int estimatedHeight) const {
    platform::CollectionLayoutSection section;
    section.columns = columnCount(environment);
    section.itemHeight = estimatedHeight;
    section.estimatedHeight = true;
    section.interItemSpacing = 16;
    section.interGroupSpacing = 16;
    section.contentInsets = QMargins(20, 20, 20, 20);
    return section;
}

platform::CollectionLayoutSection
CollectionViewLayoutManager::listSection(const platform::LayoutEnvironment& environment) const {
    platform::CollectionLayoutSection section;
    section.columns = columnCount(environment);
    section.itemHeight = 52;
    section.estimatedHeight = true;
    section.interItemSpacing = 0;
    section.interGroupSpacing = 0;
    section.contentInsets = QMargins(20, 20, 20, 20);
    return section;
}

platform::CollectionLayoutSection
CollectionViewLayoutManager::coverGridSection(const platform::LayoutEnvironment& environment,
                                              double itemWidth, int itemHeight) const {
    platform::CollectionLayoutSection section;
    section.columns = coverGridColumnCount(environment.containerWidth, itemWidth);
    section.itemHeight = itemHeight;
    section.estimatedHeight = false;
    section.interItemSpacing = 20;
    section.interGroupSpacing = 20;
    section.contentInsets = QMargins(20, 20, 20, 20);
    return section;
}

} // namespace shelvara
