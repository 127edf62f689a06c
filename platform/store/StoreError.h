#pragma once
// Failures of the object store: SQLite errors (the message carries SQLite's text), requests that name
// something the model does not have, values that do not fit an attribute, a damaged or busy file, and
// writes asked of a store opened for reading.

namespace platform {

enum class StoreError {
    sqlite,         // SQLite reported an error; the message holds its text
    openFailed,     // the store file could not be opened or set up
    unknownEntity,  // a request names an entity that the model does not have
    invalidKeyPath, // a predicate or sort names a key that the entity does not have
    invalidValue,   // a predicate value does not fit the attribute it is compared with
    objectNotFound, // no stored record has the object identifier
    noStore,        // the context has no coordinator with a loaded store
    notAStore,      // the file is another program's database, not a store of this model
    newerModel,     // the store was written by a newer version of the model
    damaged,        // SQLite found the file damaged (or no database at all); nothing more is written to it
    busy,           // another connection held the write lock for longer than the wait
    readOnly,       // a write asked of a store that this program opened for reading only
    lost,           // the store's path no longer names the file the program opened (moved, replaced or
                    // removed), or its log or index beside it was removed or replaced
    linked,         // the store's file has more than one name (a hard link): nothing is written to it
    logInUse,       // another program has the file open and its log or index beside it was removed: the
                    // file is not opened beside it
};

} // namespace platform
