#pragma once
// What a run of writes of one kind of record in a context knows beside the store while it saves nothing (a
// batch of the bulk insert, which holds the store's write lock): which identifiers of its values stored
// records have, asked of the store once for all of them, the records the run made so far, and the records
// it wrote.

#include "kit/persistence/UnsavedRecords.h"
#include "platform/store/ManagedObject.h"

#include <QSet>
#include <QString>
#include <vector>

namespace shelvara {

class WriterNameMemo;

struct RecordRun {
    // Of the identifiers of the run's values, those stored records have: a value whose identifier is not
    // among them is not looked for by it.
    QSet<QString> storedIds;
    UnsavedRecords made;
    // Every record a value of the run was written into, found or made, in the order written.
    std::vector<platform::ManagedObjectPtr> written;
    // Of a run of writers: what the bulk write knows of the stored writers by name, across its batches.
    WriterNameMemo* writerNames = nullptr;
};

} // namespace shelvara
