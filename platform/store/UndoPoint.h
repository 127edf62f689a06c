#pragma once
// A savepoint of a context's unit of work as a scope: every change made in the context after the point is
// undone when the scope ends, unless the point was settled before by keep(), rollback() or save(). Points
// nest: an inner point that is kept leaves its changes to the outer one. Settle the point before calling a
// completion, so that nothing the completion does in the context is undone with it. Used on the context's
// queue only.

#include "platform/core/Error.h"

#include <cstddef>
#include <cstdint>

namespace platform {

class ManagedObjectContext;

class UndoPoint {
public:
    explicit UndoPoint(ManagedObjectContext& context);
    ~UndoPoint();
    UndoPoint(const UndoPoint&) = delete;
    UndoPoint& operator=(const UndoPoint&) = delete;

    // Leaves the changes made since the point in the context, for a later save or an outer point.
    void keep() { m_settled = true; }
    // Undoes every change made since the point, now.
    void rollback();
    // Saves the context when it has changes; when the save fails, the changes made since the point are
    // undone and the error answered.
    VoidResult save();
    // For a tidying a read makes on the way (copies of a record merged into one), whose result the caller has
    // already taken: saved as save() does, except in a store opened for reading only, where the changes are
    // undone instead and nothing is written.
    VoidResult saveTidying();

private:
    ManagedObjectContext& m_context;
    size_t m_mark = 0;
    std::uint64_t m_generation = 0;
    bool m_settled = false;
};

} // namespace platform
