#pragma once
// The derived columns (DerivedColumns) of one save: inside the save's transaction and before anything is
// written, the values of every record whose values may change — records of the set's entity inserted, or
// changed in what the values read (attributes, relationships), and the records whose related records
// changed what the values read of them — worked out from the objects as they are about to be saved. The
// change writer writes them with the rows; writeRemaining() writes those of records the save does not
// write otherwise, and lists the related records whose many records it left for later (stale). Part of
// ManagedObjectContext, on its queue.

#include "platform/core/Error.h"
#include "platform/store/DerivedColumns.h"
#include "platform/store/DerivedColumnsState.h"
#include "platform/store/ManagedObject.h"

#include <memory>
#include <unordered_map>
#include <vector>

namespace platform {

class ManagedObjectContext;
class SqliteConnection;

class ContextDerivedValues {
public:
    // Past this many records reached through changed related records, those related records are left stale.
    static constexpr qsizetype inlineDependentLimit = 256;
    // From this many records on, a save makes their values side by side on several threads.
    static constexpr size_t concurrentValuesFrom = 256;

    struct Entry {
        const DerivedColumns* columns = nullptr;
        std::vector<SqlValue> values;
        // Of a stored record: which values differ from what its row holds (only those are written).
        std::vector<bool> changed;
        bool written = false;

        bool anyChanged() const;
        // " = ?" assignments of the changed columns, and their values in that order.
        QByteArray assignments() const;
        std::vector<SqlValue> changedValues() const;
    };

    explicit ContextDerivedValues(ManagedObjectContext& context);

    VoidResult prepare();
    // The values of the object, null when the save does not change them.
    Entry* find(const ManagedObject* object);
    // The derived columns of the entity (a quoted name each), in the order of the values.
    std::vector<QByteArray> columnNames(const EntityDescription& entity) const;
    // `inserted`: the keys the save gave new records, by entity index.
    VoidResult writeRemaining(SqliteConnection& connection, const std::vector<std::vector<qint64>>& inserted);
    // The save appended history transaction `token`: each set of columns was kept by it (and is synced
    // unless `sync` is false).
    VoidResult didKeep(SqliteConnection& connection, qint64 token, bool sync);
    // Runs the set's sync statements.
    static VoidResult sync(SqliteConnection& connection, const DerivedColumns& columns);
    // Runs statements, each prepared once per connection, with the parameters bound.
    static VoidResult run(SqliteConnection& connection, const std::vector<QByteArray>& statements,
                          const std::vector<SqlValue>& parameters = {});

    // The values of the objects, written over what their rows hold (a fill), then synced; inside a write
    // transaction.
    static VoidResult write(SqliteConnection& connection, const DerivedColumns& columns,
                            const std::vector<ManagedObjectPtr>& objects);
    // The relationships the values read, for prefetching.
    static QStringList relationships(const DerivedColumns& columns);

private:
    // Whether every object, and every record the values read through the given relationships, is in memory
    // whole (its row decoded, those relationships loaded), so that reading them from several threads at
    // once changes nothing.
    static bool readableAtOnce(const std::vector<ManagedObjectPtr>& objects,
                               const std::vector<int>& relationships);
    // Compares the entries of stored records with what their rows hold.
    static VoidResult findChanges(SqliteConnection& connection, const EntityDescription& entity,
                                  const std::vector<std::pair<qint64, Entry*>>& entries);
    // Writes the changed values of a stored record.
    static VoidResult update(SqliteConnection& connection, const EntityDescription& entity,
                             const Entry& entry, qint64 key);

    ManagedObjectContext& m_context;
    std::vector<ManagedObjectPtr> m_objects; // kept alive while their entries are used
    std::unordered_map<const ManagedObject*, Entry> m_entries;
    std::vector<std::pair<const DerivedColumns*, DerivedColumnsState::StaleRecord>> m_stale;
};

} // namespace platform
