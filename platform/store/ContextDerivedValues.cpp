/*
 * Computes the derived columns of records whose source data a save changes, and brings the stored
 * rows into line. prepare() picks the records, makes their values and compares them with the
 * stored ones, leaving an entry for each object. ContextChangeWriter then takes the entries that
 * fit into its own statements and marks them written; writeRemaining() follows it, because it
 * needs the keys of the new rows, and writes the other entries. Dependents too numerous to redo
 * during the save are recorded as stale instead. The static write() does the same making and
 * comparing for a given list of records, without a unit of work.
 */
#include "platform/store/ContextDerivedValues.h"

#include "platform/dispatch/DispatchQueue.h"
#include "platform/store/ContextChangeTracker.h"
#include "platform/store/ContextRowLoader.h"
#include "platform/store/DerivedColumnsState.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/store/ObjectModel.h"
#include "platform/store/PersistentStoreCoordinator.h"
#include "platform/store/SqliteConnection.h"

#include <algorithm>
#include <unordered_set>

namespace platform {

namespace {

// What of the entity's records a set of derived columns reads, as masks over their attributes and
// relationships, and what it reads of related records.
struct Reads {
    quint64 attributes = 0;
    quint32 toOne = 0;
    // Kept as indexes, not as a mask, because a changed to-many relationship shows in the modified
    // flag of the object's relation and not in its dirty bits.
    std::vector<int> toMany;
    struct Related {
        int entity = -1;
        int inverse = -1; // the relationship of the related record that leads back
        quint64 attributes = 0;
    };
    std::vector<Related> related;

    // Names the model does not know are skipped and set no bit. Attributes with indexes 0 and 3
    // give the mask 9. Each known dependency adds its own Related element, even if two of them
    // lead to the same entity.
    Reads(const DerivedColumns& columns, const EntityDescription& entity, const ObjectModel& model) {
        for (const QString& name : columns.attributes())
            if (const int index = entity.attributeIndex(name); index >= 0)
                attributes |= quint64(1) << index;
        for (const DerivedColumns::Dependency& dependency : columns.dependencies()) {
            const int index = entity.relationshipIndex(dependency.relationship);
            if (index < 0)
                continue;
            const RelationshipDescription& relationship = entity.relationship(index);
            if (relationship.toMany)
                toMany.push_back(index);
            else
                toOne |= 1u << index;
            Related reads{relationship.destination, relationship.inverse, 0};
            const EntityDescription& destination = model.entity(relationship.destination);
            for (const QString& name : dependency.attributes)
                if (const int attribute = destination.attributeIndex(name); attribute >= 0)
                    reads.attributes |= quint64(1) << attribute;
            related.push_back(reads);
        }
    }
};

} // namespace

ContextDerivedValues::ContextDerivedValues(ManagedObjectContext& context) : m_context(context) {}

QStringList ContextDerivedValues::relationships(const DerivedColumns& columns) {
    QStringList names;
    for (const DerivedColumns::Dependency& dependency : columns.dependencies())
        names.append(dependency.relationship);
    return names;
}

// Has to run before the changed rows are written, since the writer looks the entries up while it
// builds its statements. Each set of derived columns is handled by itself: find the records, load
// what they need, make the values, compare. An error leaves the entries made so far, and the save
// should not go on.
VoidResult ContextDerivedValues::prepare() {
    const auto& sets = m_context.m_coordinator->derivedColumns();
    if (sets.empty())
        return {};
    const ObjectModel& model = m_context.m_coordinator->managedObjectModel();
    const ContextChangeTracker& changes = *m_context.m_changes;
    for (const auto& set : sets) {
        const EntityDescription* entity = model.entity(set->entityName());
        if (!entity)
            continue;
        const Reads reads(*set, *entity, model);
        std::vector<ManagedObjectPtr> objects;
        std::unordered_set<const ManagedObject*> seen;
        std::vector<std::pair<ManagedObjectPtr, int>> changedRelated; // with the relationship back
        qsizetype dependents = 0;
        // A record can be reached by its own change and through several related ones; seen makes
        // sure it is listed once. Deleted and gone records have no row to write values to.
        const auto add = [&](const ManagedObjectPtr& object) {
            if (object && !object->m_deleted && !object->m_gone && object->m_entity == entity &&
                seen.insert(object.get()).second)
                objects.push_back(object);
        };
        // New records need their values whatever was set on them, so they are added without a look
        // at the dirty bits.
        for (const auto& object : changes.inserted())
            add(object);
        for (const auto& object : changes.updated()) {
            if (object->m_deleted || object->m_gone || object->m_inserted)
                continue;
            if (object->m_entity == entity) {
                // A changed record matters if something the columns read has changed. If they read
                // attributes 0 and 3 (mask 9), a change of attribute 1 (mask 2) alone leaves the
                // record out, as 2 & 9 is 0.
                bool touched =
                    (object->m_dirtyAttributes & reads.attributes) || (object->m_dirtyToOne & reads.toOne);
                for (int relationship : reads.toMany)
                    touched = touched || object->m_relations[size_t(relationship)].modified;
                if (touched)
                    add(object);
                continue;
            }
            for (const Reads::Related& related : reads.related) {
                if (object->m_entity->entityIndex() != related.entity ||
                    !(object->m_dirtyAttributes & related.attributes))
                    continue;
                changedRelated.push_back({object, related.inverse});
                // An estimate made before the dependents are gathered. Two changed authors with 3
                // and 4 books add up to 7, even if they share a book, and a to-one relationship
                // back counts as 1 whether or not it leads anywhere.
                dependents += object->m_entity->relationship(related.inverse).toMany
                                  ? object->count(related.inverse)
                                  : 1;
            }
        }
        // The records of changed related records are redone here when they are few; many (a renamed tag of
        // a large library, an import renaming authors) are left stale, to be redone after the save.
        for (const auto& [record, inverse] : changedRelated) {
            // The sum covers all the changed related records of this set, so past the limit each
            // of them is noted as stale, also one with few dependents. writeRemaining() stores the
            // notes in the save's transaction.
            if (dependents > inlineDependentLimit) {
                m_stale.push_back(
                    {set.get(), DerivedColumnsState::StaleRecord{record->m_entity->name(), record->m_key}});
                continue;
            }
            if (record->m_entity->relationship(inverse).toMany) {
                const std::vector<ManagedObjectPtr> members = record->toMany(inverse);
                for (const auto& member : members)
                    add(member);
            } else {
                add(record->toOne(inverse));
            }
        }
        if (objects.empty())
            continue;
        // The relationships are read for all the records together, and before the sort below,
        // which works on the member lists held in memory.
        if (auto loaded = m_context.m_loader->prefetch(objects, relationships(*set)); !loaded)
            return loaded;
        // A to-many relationship read from the store lists its records in key order; one changed in this
        // context lists them in the order of the changes. The values are made from the store's order, so
        // that they do not depend on which context wrote them (new records get keys in insertion order,
        // after every stored one).
        const auto storeOrder = [](const ManagedObjectPtr& object) {
            // Temporary keys count down from -1, so they are mirrored to lie above the stored
            // keys: -1 becomes 2^62 + 1 and -2 becomes 2^62 + 2. New records thus follow the
            // stored ones, in the order in which they were created.
            return object->m_key > 0 ? object->m_key : (qint64(1) << 62) - object->m_key;
        };
        for (const auto& object : objects)
            for (int relationship : reads.toMany) {
                auto& members = object->m_relations[size_t(relationship)].members;
                // This sorts the object's own member list and not a copy, so the context sees the
                // new order as well.
                std::stable_sort(members.begin(), members.end(),
                                 [&](const auto& a, const auto& b) { return storeOrder(a) < storeOrder(b); });
            }
        // The values of many records are made side by side when reading the records changes nothing:
        // each record and every record it is related to in memory whole (readableAtOnce).
        std::vector<std::vector<SqlValue>> made(objects.size());
        constexpr qsizetype recordsAtOnce = 32;
        // Rounds up, so that a last, shorter run is counted: 70 records give (70 + 31) / 32 = 3
        // runs, of 32, 32 and 6.
        const qsizetype runs = (qsizetype(objects.size()) + recordsAtOnce - 1) / recordsAtOnce;
        const auto makeRun = [&](qsizetype run) {
            const size_t last = std::min(objects.size(), size_t(run + 1) * size_t(recordsAtOnce));
            // Each run fills its own slots of made, which has its full size before any run starts.
            // The runs therefore need no lock, and the result does not depend on the order in
            // which they finish.
            for (size_t i = size_t(run) * size_t(recordsAtOnce); i < last; ++i)
                made[i] = set->values(*objects[i]);
        };
        std::vector<int> readRelationships = reads.toMany;
        for (int index = 0; index < 32; ++index)
            if (reads.toOne & (1u << index))
                readRelationships.push_back(index);
        // readableAtOnce() is asked last because it goes through every record and may decode rows;
        // a small batch is made in turn without that cost.
        if (runs > 1 && objects.size() >= concurrentValuesFrom && readableAtOnce(objects, readRelationships))
            DispatchQueue::concurrentPerform(runs, makeRun);
        else
            for (qsizetype run = 0; run < runs; ++run)
                makeRun(run);
        std::vector<std::pair<qint64, Entry*>> stored;
        for (size_t i = 0; i < objects.size(); ++i) {
            const ManagedObjectPtr& object = objects[i];
            // stored keeps the address of this entry until findChanges() has run, so m_entries
            // must be a container that does not move its elements as it grows.
            Entry& entry = m_entries.emplace(object.get(), Entry{set.get(), std::move(made[i]), {}, false})
                               .first->second;
            // An object with a temporary key has no row to compare with. Its changed list stays
            // empty, which the Entry methods take to mean that every column is to be written.
            if (object->m_key > 0)
                stored.emplace_back(object->m_key, &entry);
        }
        if (auto compared = findChanges(*m_context.m_connection, *entity, stored); !compared)
            return compared;
        m_objects.insert(m_objects.end(), objects.begin(), objects.end());
    }
    return {};
}

// True if values() can run on several threads without loading or decoding anything. It fails at
// the first record that is not in memory, relationship that is not loaded, or member that is
// deleted or belongs to another context; the caller then makes the values one after another on its
// queue.
bool ContextDerivedValues::readableAtOnce(const std::vector<ManagedObjectPtr>& objects,
                                          const std::vector<int>& relationships) {
    // A kept row is decoded here, on the queue, so that no read below decodes it.
    const auto whole = [](const ManagedObject& object) {
        if (!object.m_rawRow.isEmpty())
            object.decodeRawRow();
        return (object.m_loaded || object.m_inserted) && object.m_rawRow.isEmpty() && !object.m_deleted;
    };
    for (const auto& object : objects) {
        if (!whole(*object))
            return false;
        for (const int index : relationships) {
            const ManagedObject::Relation& relation = object->m_relations[size_t(index)];
            if (!relation.loaded)
                return false;
            for (const auto& member : relation.members)
                if (!member || member->m_context != object->m_context || !whole(*member))
                    return false;
        }
    }
    return true;
}

// An empty list means the entry was not compared with a row, so all of it counts as changed.
// {false, true} gives true, {false, false} gives false.
bool ContextDerivedValues::Entry::anyChanged() const {
    return changed.empty() || std::find(changed.begin(), changed.end(), true) != changed.end();
}

// Names the columns in the same order in which changedValues() gives the values, and the two have
// to stay in step. For columns a, b and c with changed {true, false, true}, this gives "a = ?, c =
// ?" and the other gives the first and third values.
QByteArray ContextDerivedValues::Entry::assignments() const {
    QByteArray sets;
    const auto all = columns->columns();
    for (size_t i = 0; i < all.size(); ++i)
        if (changed.empty() || changed[i])
            sets += (sets.isEmpty() ? "" : ", ") + all[i].name + " = ?";
    return sets;
}

std::vector<SqlValue> ContextDerivedValues::Entry::changedValues() const {
    if (changed.empty())
        return values;
    std::vector<SqlValue> out;
    for (size_t i = 0; i < values.size(); ++i)
        if (changed[i])
            out.push_back(values[i]);
    return out;
}

// The entries must all belong to the same set of columns and the same entity, because the
// statement is made from the columns of the first one. An entry whose row is not found keeps its
// empty changed list.
VoidResult ContextDerivedValues::findChanges(SqliteConnection& connection, const EntityDescription& entity,
                                             const std::vector<std::pair<qint64, Entry*>>& entries) {
    if (entries.empty())
        return {};
    const auto columns = entries.front().second->columns->columns();
    QByteArray select = "SELECT Z_PK";
    for (const DerivedColumns::Column& column : columns)
        select += ", " + column.name;
    select += " FROM " + entity.tableName() + " WHERE Z_PK = ?";
    for (const auto& [key, entry] : entries) {
        auto statement = connection.prepare(select);
        if (!statement)
            return fail(statement.error());
        statement->bind(1, key);
        auto row = statement->step();
        if (!row)
            return fail(row.error());
        if (!*row)
            continue; // written as a whole
        entry->changed.assign(columns.size(), true);
        for (size_t i = 0; i < columns.size(); ++i) {
            const int column = int(i) + 1;
            // The stored column is read as the type the new value has, because SqlValue compares
            // equal just when both sides hold the same type: a new qint64 5 is compared with the
            // column read as an integer. Text is the remaining case. Z_PK is column 0 of the
            // result, hence the shift by one.
            const SqlValue stored =
                statement->isNull(column)                              ? SqlValue()
                : std::holds_alternative<qint64>(entry->values[i])     ? SqlValue(statement->int64(column))
                : std::holds_alternative<double>(entry->values[i])     ? SqlValue(statement->real(column))
                : std::holds_alternative<QByteArray>(entry->values[i]) ? SqlValue(statement->blob(column))
                                                                       : SqlValue(statement->text(column));
            // A column is also marked when one side is NULL and the other is not, so an empty text
            // replacing NULL gets written, while NULL over NULL is left alone.
            entry->changed[i] =
                !(stored == entry->values[i]) ||
                statement->isNull(column) != std::holds_alternative<std::monostate>(entry->values[i]);
        }
    }
    return {};
}

// Runs no statement if the row already holds the values. The key follows the changed values: with
// two of them it is parameter 3.
VoidResult ContextDerivedValues::update(SqliteConnection& connection, const EntityDescription& entity,
                                        const Entry& entry, qint64 key) {
    if (!entry.anyChanged())
        return {};
    auto statement = connection.prepare("UPDATE " + entity.tableName() + " SET " + entry.assignments() +
                                        " WHERE Z_PK = ?");
    if (!statement)
        return fail(statement.error());
    const std::vector<SqlValue> values = entry.changedValues();
    statement->bindAll(values);
    statement->bind(int(values.size()) + 1, key);
    return statement->run();
}

ContextDerivedValues::Entry* ContextDerivedValues::find(const ManagedObject* object) {
    if (m_entries.empty())
        return nullptr;
    auto found = m_entries.find(object);
    return found == m_entries.end() ? nullptr : &found->second;
}

// The names come set by set, in the column order of each set. insertRows() binds an entry's values
// against this list by position, so the order must match that of the values.
std::vector<QByteArray> ContextDerivedValues::columnNames(const EntityDescription& entity) const {
    std::vector<QByteArray> names;
    for (const auto& set : m_context.m_coordinator->derivedColumns())
        if (set->entityName() == entity.name())
            for (const DerivedColumns::Column& column : set->columns())
                names.push_back(column.name);
    return names;
}

VoidResult ContextDerivedValues::write(SqliteConnection& connection, const DerivedColumns& columns,
                                       const std::vector<ManagedObjectPtr>& objects) {
    std::vector<Entry> entries;
    // Needed for correctness and not just for speed: stored holds pointers to these elements, and
    // a push_back that had to grow the vector would leave the earlier ones dangling.
    entries.reserve(objects.size());
    std::vector<std::pair<qint64, Entry*>> stored;
    for (const auto& object : objects) {
        if (object->m_key <= 0)
            continue;
        entries.push_back(Entry{&columns, columns.values(*object), {}, false});
        stored.emplace_back(object->m_key, &entries.back());
    }
    if (!objects.empty()) {
        // The first object stands for all of them, so the list must hold records of a single
        // entity.
        const EntityDescription& entity = objects.front()->entity();
        if (auto compared = findChanges(connection, entity, stored); !compared)
            return compared;
        for (const auto& [key, entry] : stored)
            if (auto written = update(connection, entity, *entry, key); !written)
                return written;
    }
    return sync(connection, columns);
}

// inserted is indexed by entity and comes from the writer, so this must be called before
// takeHistory() empties those lists. By now the new objects have store keys, and their entries can
// be written by key like the others.
VoidResult ContextDerivedValues::writeRemaining(SqliteConnection& connection,
                                                const std::vector<std::vector<qint64>>& inserted) {
    const ObjectModel& model = m_context.m_coordinator->managedObjectModel();
    for (const auto& set : m_context.m_coordinator->derivedColumns()) {
        const EntityDescription* entity = model.entity(set->entityName());
        const std::vector<QByteArray> statements = set->insertedStatements();
        if (!entity || statements.empty() || inserted[size_t(entity->entityIndex())].empty())
            continue;
        // The keys travel as one JSON text such as "[4,5,9]", so the statements take a single
        // parameter however many rows were inserted. A size above 1 means a key already follows
        // the bracket, and a comma is due.
        QByteArray keys = "[";
        for (qint64 key : inserted[size_t(entity->entityIndex())])
            keys += (keys.size() > 1 ? "," : "") + QByteArray::number(key);
        keys += "]";
        if (auto ran = run(connection, statements, {SqlValue(QString::fromLatin1(keys))}); !ran)
            return ran;
    }
    for (const auto& [columns, record] : m_stale)
        if (auto marked = DerivedColumnsState::markStale(connection, *columns, record); !marked)
            return marked;
    for (const auto& object : m_objects) {
        Entry& entry = m_entries.at(object.get());
        // What is left are entries the writer did not take, such as those of records whose own row
        // did not change but whose related records or join table links did. An object that still
        // has no store key has no row to update.
        if (entry.written || object->m_key <= 0)
            continue;
        if (auto written = update(connection, object->entity(), entry, object->m_key); !written)
            return written;
        entry.written = true;
    }
    return {};
}

VoidResult ContextDerivedValues::didKeep(SqliteConnection& connection, qint64 token, bool sync) {
    for (const auto& set : m_context.m_coordinator->derivedColumns()) {
        // The parameter hides the static method of the same name, hence the qualified call.
        // Syncing comes before the token is recorded, so a set whose sync fails is not noted as up
        // to date with that token.
        if (sync)
            if (auto synced = ContextDerivedValues::sync(connection, *set); !synced)
                return synced;
        if (auto kept = DerivedColumnsState::didKeep(connection, *set, token); !kept)
            return kept;
    }
    return {};
}

// Each statement is given the same parameters. The first error ends the run, and undoing the
// statements before it is left to the caller's transaction.
VoidResult ContextDerivedValues::run(SqliteConnection& connection, const std::vector<QByteArray>& statements,
                                     const std::vector<SqlValue>& parameters) {
    for (const QByteArray& sql : statements) {
        auto statement = connection.prepare(sql);
        if (!statement)
            return fail(statement.error());
        statement->bindAll(parameters);
        if (auto ran = statement->run(); !ran)
            return ran;
    }
    return {};
}

VoidResult ContextDerivedValues::sync(SqliteConnection& connection, const DerivedColumns& columns) {
    return run(connection, columns.syncStatements());
}

} // namespace platform
