/*
 * Turns a context's pending changes into SQL on the context's own connection. Keys tie the steps
 * together: inserting swaps an object's temporary negative key for the row key the store gave it,
 * and later steps bind those keys in key columns and join rows. Each step also notes the keys it
 * touched in lists indexed by entity, which takeHistory() hands over once the writing is done. An
 * error ends write() at once and leaves earlier statements to the surrounding transaction, so a
 * failed save also needs restoreTemporaryKeys(). The static linkStatements() and appendHistory()
 * use no writer state.
 */
#include "platform/store/ContextChangeWriter.h"

#include "platform/core/Clock.h"
#include "platform/store/ContextChangeTracker.h"
#include "platform/store/ContextDerivedValues.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/store/PersistentStoreCoordinator.h"
#include "platform/store/SqlQueryBuilder.h"
#include "platform/store/SqliteConnection.h"

#include <algorithm>
#include <map>
#include <optional>

namespace platform {

namespace {

// "a, b" and "?, ?" grown one column at a time.
void appendColumn(QByteArray& columns, QByteArray& marks, const QByteArray& column) {
    columns += (columns.isEmpty() ? "" : ", ") + column;
    // The marks grow in step with the columns, so the nth mark belongs to the nth column, and
    // callers have to bind values in the order in which they appended the columns.
    marks += marks.isEmpty() ? "?" : ", ?";
}

} // namespace

// Each of the three key lists has one slot per entity, so an entity index can be used without a
// bounds check. m_model is declared before the lists, and so is set before their sizes are read
// from it. The context must already have an open connection, as it is dereferenced here.
ContextChangeWriter::ContextChangeWriter(ManagedObjectContext& context, ContextDerivedValues* derived)
    : m_context(context), m_derived(derived), m_connection(*context.m_connection),
      m_model(context.m_coordinator->managedObjectModel()), m_inserted(size_t(m_model.entityCount())),
      m_updated(size_t(m_model.entityCount())), m_deleted(size_t(m_model.entityCount())) {}

// Links come after the inserts because writeLinks() passes over an object whose key is still
// temporary: run earlier, it would lose the links of new objects. Deletions come last, when key
// columns and join rows have their new state, so that clearLinks() finds what still points at a
// deleted record.
VoidResult ContextChangeWriter::write() {
    if (auto inserted = insertRows(); !inserted)
        return inserted;
    if (auto updated = updateRows(); !updated)
        return updated;
    if (auto linked = writeLinks(); !linked)
        return linked;
    return deleteRows();
}

// The key lists are moved out, so insertedKeys() has nothing more to give afterwards. One entity
// yields up to three entries. An updated list can hold the same key more than once, for example
// for a record that was changed itself and also gained a link.
std::vector<HistoryChange> ContextChangeWriter::takeHistory() {
    std::vector<HistoryChange> history;
    for (int e = 0; e < m_model.entityCount(); ++e) {
        const QString& name = m_model.entity(e).name();
        if (!m_inserted[size_t(e)].empty())
            history.push_back(HistoryChange{name, HistoryChange::inserted, std::move(m_inserted[size_t(e)])});
        if (!m_updated[size_t(e)].empty())
            history.push_back(HistoryChange{name, HistoryChange::updated, std::move(m_updated[size_t(e)])});
        if (!m_deleted[size_t(e)].empty())
            history.push_back(HistoryChange{name, HistoryChange::deleted, std::move(m_deleted[size_t(e)])});
    }
    return history;
}

// Works for a save that stopped halfway too, since m_assigned grows with each inserted row: an
// object that went from -3 to 57 gets -3 again, and objects not reached still have theirs. The
// pointers are plain ones, so the objects must still be alive.
void ContextChangeWriter::restoreTemporaryKeys() {
    for (auto& [object, temporaryKey] : m_assigned)
        object->m_key = temporaryKey;
}

// A loaded relationship is judged by its member, which may have changed since the row was read;
// otherwise the foreign key held from the row counts. A target marked deleted gives 0, so that the
// column does not keep pointing at a row deleteRows() removes. The result can be negative while
// the target has a temporary key.
qint64 ContextChangeWriter::targetKey(const ManagedObject& object, int relationship) {
    const auto& relation = object.m_relations[size_t(relationship)];
    if (relation.loaded) {
        if (relation.members.empty())
            return 0;
        const ManagedObject* target = relation.members.front().get();
        return target->m_deleted ? 0 : target->m_key;
    }
    return relation.foreignKey;
}

VoidResult ContextChangeWriter::bindAttribute(SqliteStatement& statement, int index,
                                              const AttributeDescription& attribute, const QVariant& value) {
    // Absent values and texts, most of what a row holds, are bound as they are held: no copy of the text
    // on the way.
    if (!value.isValid() || value.isNull()) {
        statement.bindNull(index);
        return {};
    }
    // Both tests are needed: constData() may be read as a QString just when the variant holds one.
    // A string attribute that holds another type takes the conversion below, which can fail and
    // then ends the save.
    if (attribute.type == AttributeType::string && value.metaType().id() == QMetaType::QString) {
        statement.bind(index, *static_cast<const QString*>(value.constData()));
        return {};
    }
    auto stored = SqlQueryBuilder::storageValue(attribute, value);
    if (!stored)
        return fail(stored.error());
    statement.bind(index, *stored);
    return {};
}

// Store keys are positive. Both 0 (no target) and a negative temporary key become NULL, so a key
// that means nothing in the store does not reach a key column.
void ContextChangeWriter::bindTarget(SqliteStatement& statement, int index, qint64 key) {
    if (key > 0)
        statement.bind(index, key);
    else
        statement.bindNull(index);
}

// 1. New rows, destinations of key columns first.
VoidResult ContextChangeWriter::insertRows() {
    const auto& inserted = m_context.m_changes->inserted();
    if (inserted.empty())
        return {};
    // The order matters because a key column is bound from the target's key at that moment. With a
    // new author at -1 and a new book at -2 that leads to it, the author's row goes in first and
    // gets, say, 7; the book's column is then bound to 7, where the reverse order would bind NULL.
    for (int entityIndex : m_model.insertionOrder()) {
        const EntityDescription& entity = m_model.entity(entityIndex);
        if (std::none_of(inserted.begin(), inserted.end(), [&](const ManagedObjectPtr& object) {
                return !object->m_deleted && object->m_entity == &entity;
            }))
            continue;
        QByteArray columns;
        QByteArray marks;
        for (const auto& attribute : entity.attributes())
            appendColumn(columns, marks, EntityDescription::quoted(attribute.name));
        for (int relationship : entity.foreignKeys())
            appendColumn(columns, marks, EntityDescription::quoted(entity.relationship(relationship).name));
        const std::vector<QByteArray> derivedColumns =
            m_derived ? m_derived->columnNames(entity) : std::vector<QByteArray>();
        for (const QByteArray& column : derivedColumns)
            appendColumn(columns, marks, column);
        // SQLite does not accept an empty column list, so an entity without columns of its own
        // needs the DEFAULT VALUES form to get a row and a key.
        const QByteArray sql = columns.isEmpty()
                                   ? QByteArray("INSERT INTO " + entity.tableName() + " DEFAULT VALUES")
                                   : QByteArray("INSERT INTO " + entity.tableName() + " (" + columns +
                                                ") VALUES (" + marks + ")");
        // One statement for all the entity's new rows, made ready again after each.
        std::optional<SqliteStatement> statement;
        for (const auto& object : inserted) {
            if (object->m_deleted || object->m_entity != &entity)
                continue;
            if (statement) {
                statement->reset();
            } else {
                auto prepared = m_connection.prepare(sql);
                if (!prepared)
                    return fail(prepared.error());
                statement.emplace(std::move(*prepared));
            }
            // SQL parameters count from 1 and follow the order in which the columns were appended:
            // attributes, key columns, derived columns. With three attributes and one key column,
            // the attributes take 1 to 3, the key 4, and the derived values start at 5.
            int index = 1;
            for (size_t a = 0; a < entity.attributes().size(); ++a)
                if (auto bound =
                        bindAttribute(*statement, index++, entity.attributes()[a], object->m_values[a]);
                    !bound)
                    return bound;
            for (int relationship : entity.foreignKeys())
                bindTarget(*statement, index++, targetKey(*object, relationship));
            if (!derivedColumns.empty()) {
                auto* entry = m_derived->find(object.get());
                // columnNames() lists the columns of every set of the entity, while an entry has
                // the values of one set; equal sizes mean that the entry fills all the marks. If
                // they differ, written stays false and ContextDerivedValues::writeRemaining()
                // writes the values with an UPDATE of its own.
                if (entry && entry->values.size() == derivedColumns.size()) {
                    statement->bindAll(entry->values, index);
                    entry->written = true;
                }
            }
            if (auto ran = statement->run(); !ran)
                return ran;
            // The temporary key has to be noted before it is overwritten on the next line. The row
            // id must be read before anything else is inserted on this connection, and it serves
            // as the record's Z_PK from here on.
            m_assigned.emplace_back(object.get(), object->m_key);
            object->m_key = m_connection.lastInsertRowId();
            m_inserted[size_t(entityIndex)].push_back(object->m_key);
        }
    }
    return {};
}

// 2. Changed attributes and key columns of stored rows.
VoidResult ContextChangeWriter::updateRows() {
    for (const auto& object : m_context.m_changes->updated()) {
        // New objects were written whole by insertRows(), deleted ones are left to deleteRows(),
        // and a record that is gone has no row to change.
        if (object->m_inserted || object->m_deleted || object->m_gone)
            continue;
        // Only links changed: those are written with the join tables.
        if (object->m_dirtyAttributes == 0 && object->m_dirtyToOne == 0)
            continue;
        const EntityDescription& entity = *object->m_entity;
        // Bit n of a mask stands for attribute or relationship n, so the masks reach 64 attributes
        // and 32 relationships. The 1 is widened to quint64 first, because shifting a plain int
        // that far is undefined.
        const auto dirtyAttribute = [&](size_t a) {
            return (object->m_dirtyAttributes & (quint64(1) << a)) != 0;
        };
        const auto dirtyKey = [&](int r) { return (object->m_dirtyToOne & (1u << r)) != 0; };
        QByteArray sets;
        for (size_t a = 0; a < entity.attributes().size(); ++a)
            if (dirtyAttribute(a))
                sets += (sets.isEmpty() ? "" : ", ") +
                        EntityDescription::quoted(entity.attributes()[a].name) + " = ?";
        for (int relationship : entity.foreignKeys())
            if (dirtyKey(relationship))
                sets += (sets.isEmpty() ? "" : ", ") +
                        EntityDescription::quoted(entity.relationship(relationship).name) + " = ?";
        // Derived columns whose values the save changes go with the row.
        auto* derived = m_derived ? m_derived->find(object.get()) : nullptr;
        // The stored derived values are already right. The entry is marked written so that
        // writeRemaining() passes over it, and dropped here so that its columns stay out of the
        // statement.
        if (derived && !derived->anyChanged()) {
            derived->written = true;
            derived = nullptr;
        }
        // The leading comma relies on sets already naming at least one column.
        if (derived)
            sets += ", " + derived->assignments();
        auto statement =
            m_connection.prepare("UPDATE " + entity.tableName() + " SET " + sets + " WHERE Z_PK = ?");
        if (!statement)
            return fail(statement.error());
        // Binding repeats the loops that built the text, in the same order, and the row's key
        // comes last. With two dirty attributes, one dirty key column and two changed derived
        // columns, these take 1 to 2, 3 and 4 to 5, and Z_PK is parameter 6.
        int index = 1;
        for (size_t a = 0; a < entity.attributes().size(); ++a)
            if (dirtyAttribute(a))
                if (auto bound =
                        bindAttribute(*statement, index++, entity.attributes()[a], object->m_values[a]);
                    !bound)
                    return bound;
        for (int relationship : entity.foreignKeys()) {
            if (!dirtyKey(relationship))
                continue;
            const qint64 key = targetKey(*object, relationship);
            bindTarget(*statement, index++, key);
            // The new destination's inverse list changed as well.
            if (key > 0)
                m_updated[size_t(entity.relationship(relationship).destination)].push_back(key);
        }
        if (derived) {
            const std::vector<SqlValue> values = derived->changedValues();
            statement->bindAll(values, index);
            index += int(values.size());
            derived->written = true;
        }
        statement->bind(index, object->m_key);
        if (auto ran = statement->run(); !ran)
            return ran;
        m_updated[size_t(entity.entityIndex())].push_back(object->m_key);
    }
    // Old destinations of changed key columns: their inverse lists lost a member.
    for (ManagedObject* target : m_context.m_changes->replacedToOneTargets())
        if (target->m_key > 0)
            m_updated[size_t(target->m_entity->entityIndex())].push_back(target->m_key);
    return {};
}

// 3. Links of join tables.
VoidResult ContextChangeWriter::writeLinks() {
    std::map<std::pair<const RelationshipDescription*, bool>, QByteArray> texts;
    for (const auto& [key, change] : m_context.m_changes->links()) {
        ManagedObject* first = change.source.get();
        ManagedObject* second = change.destination.get();
        // Links of objects inserted and deleted again, or not yet stored, have nothing to write.
        if ((first->m_inserted && first->m_deleted) || (second->m_inserted && second->m_deleted) ||
            first->m_key <= 0 || second->m_key <= 0)
            continue;
        // Adding such a link would make a row just for clearLinks() to delete again. Removing one
        // goes on, as its row may be in the table.
        if (change.add && (first->m_deleted || second->m_deleted))
            continue;
        // The key holds the owning relationship as an untyped pointer. The cast is valid as long
        // as the tracker stores a RelationshipDescription there and the model outlives the unit of
        // work.
        const auto* owner = static_cast<const RelationshipDescription*>(key.table);
        // The text of each table's statement is made once per save.
        QByteArray& sql = texts[{owner, change.add}];
        if (sql.isEmpty())
            sql = change.add
                      ? QByteArray("INSERT OR IGNORE INTO " + owner->joinTable + " (src, dst) VALUES (?, ?)")
                      : QByteArray("DELETE FROM " + owner->joinTable + " WHERE src = ? AND dst = ?");
        auto statement = m_connection.prepare(sql);
        if (!statement)
            return fail(statement.error());
        statement->bind(1, first->m_key);
        statement->bind(2, second->m_key);
        if (auto ran = statement->run(); !ran)
            return ran;
        // A link shows in the lists of both its ends, so both records count as updated, even if
        // the statement found the link already added or already removed.
        m_updated[size_t(first->m_entity->entityIndex())].push_back(first->m_key);
        m_updated[size_t(second->m_entity->entityIndex())].push_back(second->m_key);
    }
    return {};
}

// 4. Deleted rows, with every link that still points at them.
VoidResult ContextChangeWriter::deleteRows() {
    for (const auto& object : m_context.m_changes->deleted()) {
        if (object->m_inserted || object->m_key <= 0)
            continue;
        const EntityDescription& entity = *object->m_entity;
        // This has to come before the row is deleted: for a link held in a column of the row
        // itself, clearLinks() reads that row to learn which record it led to.
        for (const auto& relationship : entity.relationships())
            if (auto cleared = clearLinks(*object, relationship); !cleared)
                return cleared;
        auto statement = m_connection.prepare("DELETE FROM " + entity.tableName() + " WHERE Z_PK = ?");
        if (!statement)
            return fail(statement.error());
        statement->bind(1, object->m_key);
        if (auto ran = statement->run(); !ran)
            return ran;
        m_deleted[size_t(entity.entityIndex())].push_back(object->m_key);
    }
    return {};
}

// For a join table, joinSource tells which column holds this record's key: if it is true, select
// becomes "SELECT dst ... WHERE src = ?", otherwise the two change places. With an inverse foreign
// key the link lies in the other table, so clearing sets that column to NULL and keeps the rows.
// In the last case the link goes with the record's own row, and clear stays empty.
ContextChangeWriter::LinkStatements
ContextChangeWriter::linkStatements(const ObjectModel& model, const EntityDescription& entity,
                                    const RelationshipDescription& relationship) {
    const EntityDescription& destination = model.entity(relationship.destination);
    LinkStatements statements;
    if (relationship.storage == RelationshipDescription::Storage::joinTable) {
        const QByteArray mine = relationship.joinSource ? "src" : "dst";
        const QByteArray other = relationship.joinSource ? "dst" : "src";
        statements.select = "SELECT " + other + " FROM " + relationship.joinTable + " WHERE " + mine + " = ?";
        statements.clear = "DELETE FROM " + relationship.joinTable + " WHERE " + mine + " = ?";
    } else if (relationship.storage == RelationshipDescription::Storage::inverseForeignKey) {
        const QByteArray column =
            EntityDescription::quoted(destination.relationship(relationship.inverse).name);
        statements.select = "SELECT Z_PK FROM " + destination.tableName() + " WHERE " + column + " = ?";
        statements.clear =
            "UPDATE " + destination.tableName() + " SET " + column + " = NULL WHERE " + column + " = ?";
    } else {
        const QByteArray column = EntityDescription::quoted(relationship.name);
        statements.select = "SELECT " + column + " FROM " + entity.tableName() + " WHERE Z_PK = ? AND " +
                            column + " IS NOT NULL";
    }
    return statements;
}

// Reads the linked records before clearing, since afterwards nothing would tell which ones they
// were. The inner block ends the reading statement before the same table is changed.
VoidResult ContextChangeWriter::clearLinks(const ManagedObject& object,
                                           const RelationshipDescription& relationship) {
    const EntityDescription& destination = m_model.entity(relationship.destination);
    const auto [select, clear] = linkStatements(m_model, *object.m_entity, relationship);
    {
        auto statement = m_connection.prepare(select);
        if (!statement)
            return fail(statement.error());
        statement->bind(1, object.m_key);
        for (;;) {
            auto row = statement->step();
            if (!row)
                return fail(row.error());
            if (!*row)
                break;
            m_updated[size_t(destination.entityIndex())].push_back(statement->int64(0));
        }
    }
    if (clear.isEmpty())
        return {};
    auto clearing = m_connection.prepare(clear);
    if (!clearing)
        return fail(clearing.error());
    clearing->bind(1, object.m_key);
    return clearing->run();
}

// The token is the row id of the new history row, so later transactions compare by number.
Result<qint64> ContextChangeWriter::appendHistory(SqliteConnection& connection, const QString& author,
                                                  const std::vector<HistoryChange>& history) {
    qint64 token = 0;
    {
        auto statement =
            connection.prepare("INSERT INTO Z_HISTORY (author, timestamp, changes) VALUES (?, ?, ?)");
        if (!statement)
            return fail(statement.error());
        statement->bind(1, author);
        statement->bind(2, Clock::now().toMSecsSinceEpoch());
        statement->bind(3, PersistentHistory::encode(history));
        if (auto ran = statement->run(); !ran)
            return fail(ran.error());
        token = connection.lastInsertRowId();
    }
    // Pruning runs at every 512th token and keeps the latest 50000. At token 51200 it deletes
    // tokens up to 1200; at 512 the bound is negative and nothing matches. Its errors do not fail
    // the call, because the history row is already written.
    if (token % 512 == 0) {
        // Keep the history bounded; a context that falls further behind reloads what it reads.
        auto prune = connection.prepare("DELETE FROM Z_HISTORY WHERE token <= ?");
        if (prune) {
            prune->bind(1, token - 50000);
            prune->run();
        }
    }
    return token;
}

} // namespace platform
