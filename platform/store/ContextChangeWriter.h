#pragma once
// Writes a context's unit of work into the store, inside the save's transaction, in four steps: new rows
// (destinations of key columns first), changed columns of stored rows, links of join tables, deleted rows
// with every link that still points at them; derived columns (ContextDerivedValues) go with the inserted
// and changed rows. It collects what changed for the history, and the
// temporary keys of new objects so that a failed transaction can give them back. One writer per save.

#include "platform/core/Error.h"
#include "platform/store/ManagedObject.h"
#include "platform/store/PersistentHistory.h"

#include <QString>
#include <utility>
#include <vector>

namespace platform {

class ContextDerivedValues;
class ManagedObjectContext;
class ObjectModel;
class SqliteConnection;
class SqliteStatement;

class ContextChangeWriter {
public:
    // `derived`: the values of derived columns to write with the rows (none: no derived columns).
    explicit ContextChangeWriter(ManagedObjectContext& context, ContextDerivedValues* derived = nullptr);

    VoidResult write();
    // The history rows of what was written, by entity (taken once, after write()).
    std::vector<HistoryChange> takeHistory();
    // Puts back the temporary keys of the objects that were given store keys (the transaction failed).
    void restoreTemporaryKeys();
    // The keys the new rows were given, by entity index (until takeHistory()).
    const std::vector<std::vector<qint64>>& insertedKeys() const { return m_inserted; }
    // The store keys the new objects were given, with their temporary ones.
    const std::vector<std::pair<ManagedObject*, qint64>>& assignedKeys() const { return m_assigned; }

    // Appends a transaction to the store's history and answers its token; keeps the history bounded.
    static Result<qint64> appendHistory(SqliteConnection& connection, const QString& author,
                                        const std::vector<HistoryChange>& history);

    // What deleting a record of the entity does to one of its relationships: `select` (one parameter, the
    // record's key) finds the records its links lead to, whose lists change; `clear` takes the links away
    // (empty when the link is a column of the deleted row itself).
    struct LinkStatements {
        QByteArray select;
        QByteArray clear;
    };
    static LinkStatements linkStatements(const ObjectModel& model, const EntityDescription& entity,
                                         const RelationshipDescription& relationship);

private:
    VoidResult insertRows();
    VoidResult updateRows();
    VoidResult writeLinks();
    VoidResult deleteRows();
    // Takes every link of the deleted object's relationship out of the store, noting the records it led to.
    VoidResult clearLinks(const ManagedObject& object, const RelationshipDescription& relationship);
    VoidResult bindAttribute(SqliteStatement& statement, int index, const AttributeDescription& attribute,
                             const QVariant& value);
    void bindTarget(SqliteStatement& statement, int index, qint64 key);
    // The key of the record a to-one relationship leads to now, 0 for none.
    static qint64 targetKey(const ManagedObject& object, int relationship);

    ManagedObjectContext& m_context;
    ContextDerivedValues* m_derived;
    SqliteConnection& m_connection;
    const ObjectModel& m_model;
    std::vector<std::vector<qint64>> m_inserted; // by entity
    std::vector<std::vector<qint64>> m_updated;
    std::vector<std::vector<qint64>> m_deleted;
    std::vector<std::pair<ManagedObject*, qint64>> m_assigned;
};

} // namespace platform
