#include "platform/store/UndoPoint.h"

#include "platform/store/ManagedObjectContext.h"

namespace platform {

UndoPoint::UndoPoint(ManagedObjectContext& context)
    : m_context(context), m_mark(context.changeMark()), m_generation(context.undoGeneration()) {}

UndoPoint::~UndoPoint() {
    if (!m_settled)
        rollback();
}

void UndoPoint::rollback() {
    m_settled = true;
    // A save or a full rollback since the point emptied the undo log: every change still unsaved came
    // after the point.
    m_context.rollbackToMark(m_generation == m_context.undoGeneration() ? m_mark : 0);
}

VoidResult UndoPoint::save() {
    if (m_context.hasChanges()) {
        if (auto saved = m_context.save(); !saved) {
            rollback();
            return saved;
        }
    }
    m_settled = true;
    return {};
}

VoidResult UndoPoint::saveTidying() {
    if (m_context.isReadOnly()) {
        rollback();
        return {};
    }
    return save();
}

} // namespace platform
