#pragma once
// What a run of writes of one kind of record in a context knows beside the store while it saves nothing (a
// batch of the bulk insert, which holds the store's write lock): which identifiers of its values stored
// records have, asked of the store once for all of them, and the records the run made so far.

#include "kit/persistence/UnsavedRecords.h"

#include <QSet>
#include <QString>

namespace shelvara {

struct RecordRun {
    // Of the identifiers of the run's values, those stored records have: a value whose identifier is not
    // among them is not looked for by it.
    QSet<QString> storedIds;
    UnsavedRecords made;
};

} // namespace shelvara
