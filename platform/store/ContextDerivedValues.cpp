#include "platform/store/ContextDerivedValues.h"

#include "platform/store/ContextChangeTracker.h"
#include "platform/store/ContextRowLoader.h"
#include "platform/store/DerivedColumnsState.h"
#include "platform/store/ManagedObjectContext.h"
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
    std::vector<int> toMany;
    struct Related {
        int entity = -1;
        int inverse = -1; // the relationship of the related record that leads back
        quint64 attributes = 0;
    };
    std::vector<Related> related;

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
        const auto add = [&](const ManagedObjectPtr& object) {
            if (object && !object->m_deleted && !object->m_gone && object->m_entity == entity &&
                seen.insert(object.get()).second)
                objects.push_back(object);
        };
        for (const auto& object : changes.inserted())
            add(object);
        for (const auto& object : changes.updated()) {
            if (object->m_deleted || object->m_gone || object->m_inserted)
                continue;
            if (object->m_entity == entity) {
                bool touched = (object->m_dirtyAttributes & reads.attributes) || (object->m_dirtyToOne & reads.toOne);
                for (int relationship : reads.toMany)
                    touched = touched || object->m_relations[size_t(relationship)].modified;
                if (touched)
                    add(object);
                continue;
            }
            for (const Reads::Related& related : reads.related) {
                if (object->m_entity->entityIndex() != related.entity || !(object->m_dirtyAttributes & related.attributes))
                    continue;
                changedRelated.push_back({object, related.inverse});
                dependents += object->m_entity->relationship(related.inverse).toMany ? object->count(related.inverse) : 1;
            }
        }
        // The records of changed related records are redone here when they are few; many (a renamed tag of
        // a large library, an import renaming authors) are left stale, to be redone after the save.
        for (const auto& [record, inverse] : changedRelated) {
            if (dependents > inlineDependentLimit) {
                m_stale.push_back({set.get(), DerivedColumnsState::StaleRecord{record->m_entity->name(), record->m_key}});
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
        if (auto loaded = m_context.m_loader->prefetch(objects, relationships(*set)); !loaded)
            return loaded;
        // A to-many relationship read from the store lists its records in key order; one changed in this
        // context lists them in the order of the changes. The values are made from the store's order, so
        // that they do not depend on which context wrote them (new records get keys in insertion order,
        // after every stored one).
        const auto storeOrder = [](const ManagedObjectPtr& object) {
            return object->m_key > 0 ? object->m_key : (qint64(1) << 62) - object->m_key;
        };
        for (const auto& object : objects)
            for (int relationship : reads.toMany) {
                auto& members = object->m_relations[size_t(relationship)].members;
                std::stable_sort(members.begin(), members.end(), [&](const auto& a, const auto& b) {
                    return storeOrder(a) < storeOrder(b);
                });
            }
        for (const auto& object : objects)
            m_entries.emplace(object.get(), Entry{set.get(), set->values(*object), false});
        m_objects.insert(m_objects.end(), objects.begin(), objects.end());
    }
    return {};
}

ContextDerivedValues::Entry* ContextDerivedValues::find(const ManagedObject* object) {
    if (m_entries.empty())
        return nullptr;
    auto found = m_entries.find(object);
    return found == m_entries.end() ? nullptr : &found->second;
}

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
    if (objects.empty())
        return sync(connection, columns);
    QByteArray sets;
    for (const DerivedColumns::Column& column : columns.columns())
        sets += (sets.isEmpty() ? "" : ", ") + column.name + " = ?";
    const QByteArray sql =
        "UPDATE " + objects.front()->entity().tableName() + " SET " + sets + " WHERE Z_PK = ?";
    for (const auto& object : objects) {
        if (object->m_key <= 0)
            continue;
        auto statement = connection.prepare(sql);
        if (!statement)
            return fail(statement.error());
        const std::vector<SqlValue> values = columns.values(*object);
        statement->bindAll(values);
        statement->bind(int(values.size()) + 1, object->m_key);
        if (auto ran = statement->run(); !ran)
            return ran;
    }
    return sync(connection, columns);
}

VoidResult ContextDerivedValues::writeRemaining(SqliteConnection& connection) {
    for (const auto& [columns, record] : m_stale)
        if (auto marked = DerivedColumnsState::markStale(connection, *columns, record); !marked)
            return marked;
    for (const auto& object : m_objects) {
        Entry& entry = m_entries.at(object.get());
        if (entry.written || object->m_key <= 0)
            continue;
        QByteArray sets;
        for (const DerivedColumns::Column& column : entry.columns->columns())
            sets += (sets.isEmpty() ? "" : ", ") + column.name + " = ?";
        auto statement =
            connection.prepare("UPDATE " + object->entity().tableName() + " SET " + sets + " WHERE Z_PK = ?");
        if (!statement)
            return fail(statement.error());
        statement->bindAll(entry.values);
        statement->bind(int(entry.values.size()) + 1, object->m_key);
        if (auto ran = statement->run(); !ran)
            return ran;
        entry.written = true;
    }
    return {};
}

VoidResult ContextDerivedValues::didKeep(SqliteConnection& connection, qint64 token) {
    for (const auto& set : m_context.m_coordinator->derivedColumns()) {
        if (auto synced = sync(connection, *set); !synced)
            return synced;
        if (auto kept = DerivedColumnsState::didKeep(connection, *set, token); !kept)
            return kept;
    }
    return {};
}

VoidResult ContextDerivedValues::sync(SqliteConnection& connection, const DerivedColumns& columns) {
    const QByteArray statements = columns.syncStatements();
    return statements.isEmpty() ? VoidResult{} : connection.exec(statements);
}

} // namespace platform
