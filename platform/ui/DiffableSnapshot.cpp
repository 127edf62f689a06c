/*
 * Picks the entries of a list that can keep their order, so that the snapshot diff in the header
 * reports only the remaining ones as moved.
 */
#include "platform/ui/DiffableSnapshot.h"

namespace platform::detail {

std::vector<int> longestIncreasingSubsequence(const std::vector<int>& values) {
    // Patience sorting: tails[k] is the index of the smallest tail of an increasing run of length k + 1.
    std::vector<int> tails;
    std::vector<int> previous(values.size(), -1);
    for (int index = 0; index < static_cast<int>(values.size()); ++index) {
        auto position = std::lower_bound(tails.begin(), tails.end(), values[index],
                                         [&](int tail, int value) { return values[tail] < value; });
        if (position != tails.begin())
            previous[index] = *(position - 1);
        if (position == tails.end())
            tails.push_back(index);
        else
            *position = index;
    }
    std::vector<int> result(tails.size());
    int current = tails.empty() ? -1 : tails.back();
    // Walks the links back from the end of the longest run. For values 2, 0, 1 the tails end as
    // indexes 1, 2 and so does the result.
    for (int slot = static_cast<int>(tails.size()) - 1; slot >= 0; --slot) {
        result[slot] = current;
        current = previous[current];
    }
    return result;
}

} // namespace platform::detail
