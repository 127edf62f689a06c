#pragma once
// Small pieces every repository uses: saving an operation's changes at once (so that no other block of
// the shared context can run between a write and its save), with the operation's changes (those made
// since its undo point) undone when the save fails, and merge keys compared under Unicode canonical
// equivalence.

#include "kit/model/Hasher.h"
#include "platform/core/Error.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/store/UndoPoint.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace shelvara {

// Saves when there are changes; on failure undoes every change made since the point and reports the error.
inline platform::Result<bool> saveChanges(platform::UndoPoint& point) {
    if (auto saved = point.save(); !saved)
        return platform::fail(saved.error());
    return true;
}

// One part of a merge key: the text in canonical form, an absent text counting as empty.
inline QString keyPart(const std::optional<QString>& text) {
    return canonicalText(text.value_or(QString()));
}

} // namespace shelvara
