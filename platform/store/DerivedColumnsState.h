#pragma once
// Where a store keeps a set of derived columns (DerivedColumns) and whether they are complete. The state
// lives in the store's metadata under the set's name: the version of the values, whether every record was
// filled, and the newest history transaction up to which every transaction kept the values. A save that
// keeps them moves that mark on, but only from the transaction right before its own, so a transaction of
// a program that does not keep them (or of an older version) leaves the values behind until a fill.

#include "platform/core/Error.h"
#include "platform/store/DerivedColumns.h"

#include <QString>
#include <vector>

namespace platform {

class EntityDescription;
class SqliteConnection;

class DerivedColumnsState {
public:
    // Adds the columns the table lacks and runs the set's schema, in a write transaction of its own (unless
    // the table has them and the schema ran already, which the store keeps). A store without a state for the
    // set gets one: complete when the table is empty, else to be filled; a state of another version is to be
    // filled.
    static VoidResult install(SqliteConnection& connection, const EntityDescription& entity,
                              const DerivedColumns& columns);
    // Gathers the statistics of the entity's indexes that have none while its table has them (the planner
    // takes an index without statistics beside ones with them for a very selective one). Writes only when
    // one lacks them; for programs that write the store.
    static VoidResult analyseNewIndexes(SqliteConnection& connection, const EntityDescription& entity);
    // Whether install() would change nothing; reads only.
    static Result<bool> isInstalled(SqliteConnection& connection, const EntityDescription& entity,
                                    const DerivedColumns& columns);
    // Whether the values are complete and current: filled, kept by every transaction since, and no record
    // left stale. Inside a read (or write) transaction.
    static Result<bool> isCurrent(SqliteConnection& connection, const DerivedColumns& columns);
    // Whether the values are complete but for the stale records.
    static Result<bool> isFilled(SqliteConnection& connection, const DerivedColumns& columns);

    // A related record whose change the save did not carry to its many records (they are brought up to date
    // later, in batches): until then the values are not current.
    struct StaleRecord {
        QString entity;
        qint64 key = 0;
    };
    static VoidResult markStale(SqliteConnection& connection, const DerivedColumns& columns,
                                const StaleRecord& record);
    // The oldest stale records, at most `limit`.
    static Result<std::vector<StaleRecord>> staleRecords(SqliteConnection& connection,
                                                         const DerivedColumns& columns, int limit);
    static VoidResult clearStale(SqliteConnection& connection, const DerivedColumns& columns,
                                 const std::vector<StaleRecord>& records);
    // Inside a save that kept the values and appended history transaction `token`.
    static VoidResult didKeep(SqliteConnection& connection, const DerivedColumns& columns, qint64 token);
    // Inside a transaction that changed what the values read without keeping them: a fill is needed.
    static VoidResult didNotKeep(SqliteConnection& connection, const DerivedColumns& columns);
    // Inside the first write transaction of a fill: the values count as kept from the newest transaction on.
    static VoidResult beginFill(SqliteConnection& connection, const DerivedColumns& columns);
    // Inside the last write transaction of a fill: marks the values complete when every transaction since
    // the fill began kept them, and answers whether it did (false: the fill must start again).
    static Result<bool> finishFill(SqliteConnection& connection, const DerivedColumns& columns);
};

} // namespace platform
