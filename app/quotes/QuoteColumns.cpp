/*
 * Deals positions into two columns in one pass, with a running height for each.
 */
#include "app/quotes/QuoteColumns.h"

namespace shelvara {

QuoteColumns::Split QuoteColumns::split(const QList<int>& heights) {
    Split split;
    long long left = 0;
    long long right = 0;
    for (qsizetype position = 0; position < heights.size(); ++position) {
        // Heights 100, 40, 50, 30 put position 0 left and 1, 2, 3 right: before the last one the
        // columns stand at 100 and 90.
        const bool toLeft = split.left.isEmpty() || (!split.right.isEmpty() && left <= right);
        (toLeft ? split.left : split.right).append(position);
        (toLeft ? left : right) += heights.at(position);
    }
    return split;
}

} // namespace shelvara
