#pragma once
// What applying a snapshot changed: sections and items deleted (positions in the old snapshot), inserted
// (positions in the new one), moved (old to new), and items to redraw. The flat rows count items across
// all sections in order, as the collection view's model does.

#include "platform/ui/IndexPath.h"

#include <utility>
#include <vector>

namespace platform {

struct SnapshotChanges {
    std::vector<int> deletedSections;
    std::vector<int> insertedSections;
    std::vector<std::pair<int, int>> movedSections;
    std::vector<IndexPath> deletedItems;
    std::vector<IndexPath> insertedItems;
    std::vector<std::pair<IndexPath, IndexPath>> movedItems;
    std::vector<IndexPath> reloadedItems;
    std::vector<int> deletedRows;
    std::vector<int> insertedRows;
    int oldItemCount = 0;
    int newItemCount = 0;

    bool hasStructuralChanges() const {
        return !deletedSections.empty() || !insertedSections.empty() || !movedSections.empty() ||
               !deletedItems.empty() || !insertedItems.empty() || !movedItems.empty();
    }
    bool isEmpty() const { return !hasStructuralChanges() && reloadedItems.empty(); }
};

} // namespace platform
