#pragma once
// One change a store file may need before programs use it (data moved to a new form, records merged).
// Opening a store first asks every step, reading only, whether the file needs it; only when one does (or
// the file's tables or marks are behind the model) does the open take the write lock, ask again there (a
// program opening the file at the same time may have made the change) and apply what is still needed, all
// in one write transaction.

#include "platform/core/Error.h"

#include <QString>

namespace platform {

class SqliteConnection;

class StoreUpgradeStep {
public:
    virtual ~StoreUpgradeStep() = default;
    // Names the step in errors.
    virtual QString name() const = 0;
    // Whether the file needs the step. Reads only, inside a transaction, on a connection that may be
    // read-only; the store's tables and marks are current when it is asked.
    virtual Result<bool> isNeeded(SqliteConnection& connection) const = 0;
    // Makes the change, inside the open's write transaction; a failure undoes the whole upgrade.
    virtual VoidResult apply(SqliteConnection& connection) const = 0;
};

} // namespace platform
