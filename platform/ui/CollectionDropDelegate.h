#pragma once
// Decides what a drag over a collection view may do: whether the data is accepted at all, what a drop at a
// destination would do (forbidden, copy or move into the item) and performs the drop.

#include "platform/ui/IndexPath.h"

#include <optional>

class QMimeData;

namespace platform {

enum class DropOperation { forbidden, copy, move };

class CollectionDropDelegate {
public:
    virtual ~CollectionDropDelegate() = default;
    virtual bool canHandleDrop(const QMimeData* data) = 0;
    virtual DropOperation dropProposal(const QMimeData* data, std::optional<IndexPath> destination) = 0;
    virtual void performDrop(const QMimeData* data, std::optional<IndexPath> destination,
                             DropOperation operation) = 0;
};

} // namespace platform
