#include "platform/store/ManagedObjectContext.h"

#include "platform/core/Clock.h"
#include "platform/store/PersistentHistory.h"
#include "platform/store/PersistentStoreCoordinator.h"
#include "platform/store/SqlQueryBuilder.h"
#include "platform/store/SqliteConnection.h"
#include "platform/store/StoreError.h"
#include "platform/store/ValueTransformer.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <algorithm>
#include <array>
#include <cstring>
#include <sqlite3.h>
#include <unordered_set>

namespace platform {

// The objects of one fetch (or the related objects reached from one), in order. When one of them needs
// its row or a relationship, the others that need the same are loaded with it in one read.
struct FetchGroup {
    int entity = -1;
    std::vector<std::weak_ptr<ManagedObject>> members;
    std::vector<std::shared_ptr<FetchGroup>> destinations; // by relationship index, made on demand
};

struct ManagedObjectContext::UndoEntry {
    enum class Kind : quint8 { setValue, setToOne, link, insert, remove };
    Kind kind = Kind::setValue;
    ManagedObjectPtr object;
    int index = -1;
    QVariant oldValue;
    bool oldDirty = false;
    bool add = true;
    ManagedObjectPtr target;
    ManagedObjectPtr oldTarget;
    bool hadPreviousLink = false;
    LinkChange previousLink;
};

namespace {

constexpr size_t batchLimit = 2048; // objects loaded together when one of them faults
constexpr size_t inListChunk = 256; // keys per "IN (...)" list

// Reads of many keys: a range scan when the keys are dense, else chunks of IN lists. The callback gets
// each row of the statement.
template <class Callback>
VoidResult readByKeys(SqliteConnection& connection, const QByteArray& selectPrefix,
                      const QByteArray& keyColumn, std::vector<qint64> keys, const Callback& callback) {
    if (keys.empty())
        return {};
    if (!std::is_sorted(keys.begin(), keys.end()))
        std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    const qint64 span = keys.back() - keys.front() + 1;
    if (keys.size() > 64 && qint64(keys.size()) * 4 >= span) {
        auto statement = connection.prepare(selectPrefix + " WHERE " + keyColumn + " BETWEEN ? AND ?");
        if (!statement)
            return fail(statement.error());
        statement->bind(1, keys.front());
        statement->bind(2, keys.back());
        for (;;) {
            auto row = statement->step();
            if (!row)
                return fail(row.error());
            if (!*row)
                return {};
            const qint64 key = statement->int64(0);
            if (std::binary_search(keys.begin(), keys.end(), key))
                callback(*statement);
        }
    }
    QByteArray list = "?";
    for (size_t i = 1; i < inListChunk; ++i)
        list += ",?";
    const QByteArray sql = selectPrefix + " WHERE " + keyColumn + " IN (" + list + ")";
    for (size_t start = 0; start < keys.size(); start += inListChunk) {
        auto statement = connection.prepare(sql);
        if (!statement)
            return fail(statement.error());
        for (size_t i = 0; i < inListChunk; ++i) {
            // The last chunk repeats its last key, so that one statement serves every chunk.
            const size_t at = std::min(start + i, keys.size() - 1);
            statement->bind(int(i) + 1, keys[at]);
        }
        for (;;) {
            auto row = statement->step();
            if (!row)
                return fail(row.error());
            if (!*row)
                break;
            callback(*statement);
        }
    }
    return {};
}

bool sameValue(const QVariant& a, const QVariant& b) {
    const bool aAbsent = !a.isValid() || a.isNull();
    const bool bAbsent = !b.isValid() || b.isNull();
    if (aAbsent || bAbsent)
        return aAbsent == bAbsent;
    return a.metaType() == b.metaType() && a == b;
}

} // namespace

// --- Life and settings

ManagedObjectContext::ManagedObjectContext(ConcurrencyType type)
    : m_type(type),
      m_queue(type == ConcurrencyType::mainQueue ? DispatchQueue::main()
                                                 : DispatchQueue(QStringLiteral("store-context"))) {}

ManagedObjectContext::~ManagedObjectContext() {
    for (auto& registered : m_registered)
        for (auto& [key, object] : registered)
            detach(object.get());
    for (auto& object : m_inserted)
        detach(object.get());
}

void ManagedObjectContext::setPersistentStoreCoordinator(
    std::shared_ptr<PersistentStoreCoordinator> coordinator) {
    m_coordinator = std::move(coordinator);
    m_read.rollback();
    m_readDepth = 0;
    m_connection.reset();
    m_registered.clear();
    if (m_coordinator)
        m_registered.resize(size_t(m_coordinator->managedObjectModel().entityCount()));
    m_historyKnown = false;
}

void ManagedObjectContext::perform(std::function<void()> block) {
    m_queue.async(std::move(block));
}

void ManagedObjectContext::performAndWait(const std::function<void()>& block) {
    m_queue.sync(block);
}

const EntityDescription* ManagedObjectContext::entityDescription(const QString& name) const {
    if (!m_coordinator)
        return nullptr;
    return m_coordinator->managedObjectModel().entity(name);
}

size_t ManagedObjectContext::registeredObjectCount() const {
    size_t count = 0;
    for (const auto& registered : m_registered)
        count += registered.size();
    return count;
}

std::optional<HistoryToken> ManagedObjectContext::historyToken() const {
    if (!m_coordinator || !m_historyKnown)
        return std::nullopt;
    return HistoryToken{m_coordinator->storeIdentifier(), m_lastSeenToken};
}

// --- Reading

VoidResult ManagedObjectContext::ensureConnection() {
    if (m_connection)
        return {};
    if (!m_coordinator)
        return fail(Error(StoreError::noStore, QStringLiteral("the context has no coordinator")));
    auto connection = m_coordinator->openConnection();
    if (!connection)
        return fail(connection.error());
    m_connection = std::move(*connection);
    return {};
}

VoidResult ManagedObjectContext::beginRead() {
    if (auto connected = ensureConnection(); !connected)
        return connected;
    if (m_readDepth++ > 0 || m_connection->inTransaction())
        return {};
    auto begun = SqliteTransaction::begin(*m_connection, SqliteTransaction::Kind::read);
    if (!begun) {
        --m_readDepth;
        return fail(begun.error());
    }
    m_read = std::move(*begun);
    // Inside the read transaction, the history and the rows are one consistent snapshot.
    if (auto caught = catchUpHistory(); !caught) {
        endRead();
        return caught;
    }
    return {};
}

void ManagedObjectContext::endRead() {
    if (m_readDepth > 0 && --m_readDepth == 0)
        m_read.commit();
}

VoidResult ManagedObjectContext::catchUpHistory() {
    if (!m_historyKnown) {
        auto statement = m_connection->prepare("SELECT max(token) FROM Z_HISTORY");
        if (!statement)
            return fail(statement.error());
        auto row = statement->step();
        if (!row)
            return fail(row.error());
        m_lastSeenToken = *row ? statement->int64(0) : 0;
        m_historyKnown = true;
        return {};
    }
    auto statement =
        m_connection->prepare("SELECT token, changes FROM Z_HISTORY WHERE token > ? ORDER BY token");
    if (!statement)
        return fail(statement.error());
    statement->bind(1, m_lastSeenToken);
    bool first = true;
    for (;;) {
        auto row = statement->step();
        if (!row)
            return fail(row.error());
        if (!*row)
            break;
        const qint64 token = statement->int64(0);
        if (first && token > m_lastSeenToken + 1 && !m_ownTokens.contains(m_lastSeenToken + 1)) {
            // Transactions we never saw were pruned from the history: trust nothing cached.
            invalidateAll();
        }
        first = false;
        m_lastSeenToken = token;
        if (m_ownTokens.erase(token))
            continue; // our own save: our objects already hold what it wrote
        bool ok = false;
        const auto changes = PersistentHistory::decode(statement->blob(1), &ok);
        if (!ok) {
            invalidateAll();
            continue;
        }
        applyHistory(changes);
    }
    return {};
}

void ManagedObjectContext::applyHistory(const std::vector<HistoryChange>& changes) {
    const ObjectModel& model = m_coordinator->managedObjectModel();
    for (const HistoryChange& change : changes) {
        const EntityDescription* entity = model.entity(change.entity);
        if (!entity)
            continue;
        auto& registered = m_registered[size_t(entity->entityIndex())];
        switch (change.kind) {
        case HistoryChange::inserted:
        case HistoryChange::updated:
            for (qint64 key : change.keys)
                if (auto found = registered.find(key); found != registered.end())
                    invalidate(found->second.get());
            break;
        case HistoryChange::deleted:
            for (qint64 key : change.keys)
                if (auto found = registered.find(key); found != registered.end())
                    markGone(found->second.get());
            break;
        case HistoryChange::allDeleted: {
            std::vector<ManagedObject*> gone;
            for (auto& [key, object] : registered)
                if (key > 0)
                    gone.push_back(object.get());
            for (ManagedObject* object : gone)
                markGone(object);
            break;
        }
        case HistoryChange::allRelationshipsChanged:
            for (auto& [key, object] : registered)
                invalidate(object.get());
            break;
        }
    }
}

void ManagedObjectContext::invalidate(ManagedObject* object) {
    if (object->m_inserted)
        return;
    object->m_loaded = false;
    object->m_rawRow.clear();
    object->m_partialValues.clear();
    const EntityDescription& entity = *object->m_entity;
    for (size_t i = 0; i < object->m_relations.size(); ++i) {
        auto& relation = object->m_relations[i];
        relation.cachedCount = -1;
        const bool toOne = !entity.relationship(int(i)).toMany;
        // What this context changed and has not saved stays as it is; the save writes it.
        if (toOne ? (object->m_dirtyToOne & (1u << i)) != 0 : relation.modified)
            continue;
        relation.loaded = false;
        relation.members.clear();
    }
}

void ManagedObjectContext::invalidateAll() {
    for (auto& registered : m_registered)
        for (auto& [key, object] : registered)
            invalidate(object.get());
}

void ManagedObjectContext::markGone(ManagedObject* object) {
    if (object->m_inserted)
        return;
    ManagedObjectPtr keep = object->shared_from_this();
    object->m_gone = true;
    object->m_loaded = true; // nothing more to read
    object->m_rawRow.clear();
    object->m_partialValues.clear();
    m_registered[size_t(object->m_entity->entityIndex())].erase(object->m_key);
    std::erase(m_updated, keep);
    std::erase(m_deleted, keep);
    detach(object);
}

void ManagedObjectContext::detach(ManagedObject* object) {
    object->m_context = nullptr;
    for (auto& relation : object->m_relations) {
        relation.members.clear();
        relation.pendingAdds.clear();
        relation.pendingRemoves.clear();
        relation.loaded = true;
    }
    object->m_group.reset();
}

ManagedObjectPtr ManagedObjectContext::registeredObject(int entity, qint64 key) const {
    const auto& registered = m_registered[size_t(entity)];
    auto found = registered.find(key);
    return found == registered.end() ? nullptr : found->second;
}

ManagedObjectPtr ManagedObjectContext::objectFor(const EntityDescription& entity, qint64 key,
                                                 const std::shared_ptr<FetchGroup>& group) {
    auto& registered = m_registered[size_t(entity.entityIndex())];
    auto found = registered.find(key);
    if (found != registered.end()) {
        ManagedObjectPtr object = found->second;
        if (group && !object->m_loaded && object->m_group != group) {
            object->m_group = group;
            object->m_groupIndex = quint32(group->members.size());
            group->members.push_back(object);
        }
        return object;
    }
    ManagedObjectPtr object = entity.instantiate();
    object->m_entity = &entity;
    object->m_context = this;
    object->m_key = key;
    // Values are made when the row is decoded.
    object->m_relations.resize(entity.relationships().size());
    registered.emplace(key, object);
    if (group) {
        object->m_group = group;
        object->m_groupIndex = quint32(group->members.size());
        group->members.push_back(object);
    }
    return object;
}

void ManagedObjectContext::decodeRow(ManagedObject* object, const SqliteStatement& row) {
    // The row as read, in one buffer: [type][value] per column (1 integer, 2 real, 3 text, 4 blob, 0 NULL).
    const EntityDescription& entity = *object->m_entity;
    const int columns = int(entity.attributes().size() + entity.foreignKeys().size());
    sqlite3_stmt* statement = row.handle();
    // Entities have at most 64 attributes and 32 to-one keys (the dirty masks).
    std::array<int, 96> types{};
    qsizetype size = 0;
    for (int column = 1; column <= columns; ++column) {
        const int type = sqlite3_column_type(statement, column);
        if (column <= int(types.size()))
            types[size_t(column - 1)] = type;
        size += 1 + (type == SQLITE_INTEGER || type == SQLITE_FLOAT ? 8
                     : type == SQLITE_NULL                          ? 0
                                           : 4 + sqlite3_column_bytes(statement, column));
    }
    QByteArray raw(size, Qt::Uninitialized);
    char* at = raw.data();
    for (int column = 1; column <= columns; ++column) {
        const int type =
            column <= int(types.size()) ? types[size_t(column - 1)] : sqlite3_column_type(statement, column);
        switch (type) {
        case SQLITE_INTEGER: {
            *at++ = 1;
            const qint64 value = sqlite3_column_int64(statement, column);
            std::memcpy(at, &value, sizeof value);
            at += sizeof value;
            break;
        }
        case SQLITE_FLOAT: {
            *at++ = 2;
            const double value = sqlite3_column_double(statement, column);
            std::memcpy(at, &value, sizeof value);
            at += sizeof value;
            break;
        }
        case SQLITE_TEXT:
        case SQLITE_BLOB: {
            const bool text = type == SQLITE_TEXT;
            *at++ = text ? 3 : 4;
            const void* data = text ? static_cast<const void*>(sqlite3_column_text(statement, column))
                                    : sqlite3_column_blob(statement, column);
            const auto length = quint32(sqlite3_column_bytes(statement, column));
            std::memcpy(at, &length, sizeof length);
            at += sizeof length;
            if (length)
                std::memcpy(at, data, length);
            at += length;
            break;
        }
        default:
            *at++ = 0;
            break;
        }
    }
    object->m_rawRow = std::move(raw);
    object->m_partialValues.clear();
    object->m_loaded = true;
}

VoidResult ManagedObjectContext::loadRows(const EntityDescription& entity,
                                          std::vector<ManagedObject*> objects) {
    std::vector<char> found;
    auto read = readRows(
        entity, entity.selectColumns(), objects,
        [&](ManagedObject* object, const SqliteStatement& row, size_t index) {
            decodeRow(object, row);
            found[index] = 1;
        },
        [&](size_t count) { found.assign(count, 0); });
    if (!read)
        return read;
    for (size_t i = 0; i < objects.size(); ++i)
        if (!found[i] && objects[i]->m_context == this)
            markGone(objects[i]); // deleted by another connection
    return {};
}

std::vector<ManagedObject*>
ManagedObjectContext::batchAround(ManagedObject* object,
                                  const std::function<bool(ManagedObject*)>& needs) const {
    std::vector<ManagedObject*> batch{object};
    const auto& group = object->m_group;
    if (!group)
        return batch;
    const size_t size = group->members.size();
    const size_t start = std::min<size_t>(object->m_groupIndex, size);
    auto consider = [&](size_t i) {
        ManagedObject* member = group->members[i].lock().get();
        // The lock's temporary is gone, but the identity map keeps the object alive.
        if (!member || member == object || member->m_group != group || member->m_context != this ||
            member->m_inserted || member->m_gone || member->m_deleted)
            return;
        if (needs(member))
            batch.push_back(member);
    };
    for (size_t i = start; i < size && batch.size() < batchLimit; ++i)
        consider(i);
    for (size_t i = 0; i < start && batch.size() < batchLimit; ++i)
        consider(i);
    return batch;
}

void ManagedObjectContext::fireFault(ManagedObject* object) {
    if (object->m_loaded || object->m_inserted || object->m_context != this)
        return;
    auto batch = batchAround(object, [](ManagedObject* member) { return !member->m_loaded; });
    if (!loadRows(*object->m_entity, std::move(batch)))
        object->m_loaded = true; // a failing store leaves the values empty rather than retrying forever
}

void ManagedObjectContext::fireColumnFault(ManagedObject* object, int attribute) {
    if (object->m_loaded || object->m_inserted || object->m_context != this || object->m_key <= 0)
        return;
    auto batch = batchAround(object, [attribute](ManagedObject* member) {
        return !member->m_loaded && member->m_key > 0 &&
               member->m_partialValues.size() < ManagedObject::partialColumnLimit &&
               !member->partialValue(attribute);
    });
    const EntityDescription& entity = *object->m_entity;
    const AttributeDescription& description = entity.attributes()[size_t(attribute)];
    // A record another connection deleted gets nothing here; reading its whole row then finds it gone.
    readRows(entity, "Z_PK, " + EntityDescription::quoted(description.name), batch,
             [&](ManagedObject* member, const SqliteStatement& row, size_t) {
                 sqlite3_stmt* statement = row.handle();
                 const int type = sqlite3_column_type(statement, 1);
                 QVariant value;
                 switch (type) {
                 case SQLITE_INTEGER:
                     value = ManagedObject::decodeStoredValue(description, 1, nullptr, 0,
                                                              sqlite3_column_int64(statement, 1), 0);
                     break;
                 case SQLITE_FLOAT:
                     value = ManagedObject::decodeStoredValue(description, 2, nullptr, 0, 0,
                                                              sqlite3_column_double(statement, 1));
                     break;
                 case SQLITE_TEXT:
                 case SQLITE_BLOB: {
                     const bool text = type == SQLITE_TEXT;
                     const void* data = text ? static_cast<const void*>(sqlite3_column_text(statement, 1))
                                             : sqlite3_column_blob(statement, 1);
                     const auto length = quint32(sqlite3_column_bytes(statement, 1));
                     value = ManagedObject::decodeStoredValue(description, text ? 3 : 4,
                                                              static_cast<const char*>(data), length, 0, 0);
                     break;
                 }
                 default:
                     break;
                 }
                 member->m_partialValues.emplace_back(attribute, std::move(value));
             });
}

std::vector<qint64> ManagedObjectContext::sortedKeys(std::vector<ManagedObject*>& objects) {
    // Sorted by key: rows are matched by binary search, without a hash table per read.
    std::sort(objects.begin(), objects.end(),
              [](const ManagedObject* a, const ManagedObject* b) { return a->m_key < b->m_key; });
    objects.erase(std::unique(objects.begin(), objects.end()), objects.end());
    std::vector<qint64> keys;
    keys.reserve(objects.size());
    for (ManagedObject* object : objects)
        keys.push_back(object->m_key);
    return keys;
}

VoidResult ManagedObjectContext::readRows(const EntityDescription& entity, const QByteArray& columns,
                                          std::vector<ManagedObject*>& objects, const RowReader& apply,
                                          const std::function<void(size_t)>& sorted) {
    std::erase_if(objects, [](ManagedObject* object) { return object->m_key <= 0; });
    const std::vector<qint64> keys = sortedKeys(objects);
    if (sorted)
        sorted(objects.size());
    if (objects.empty())
        return {};
    if (auto begun = beginRead(); !begun)
        return begun;
    auto read = readByKeys(*m_connection, "SELECT " + columns + " FROM " + entity.tableName(), "Z_PK", keys,
                           [&](const SqliteStatement& row) {
                               auto at = std::lower_bound(keys.begin(), keys.end(), row.int64(0));
                               if (at == keys.end() || *at != row.int64(0))
                                   return;
                               const size_t index = size_t(at - keys.begin());
                               apply(objects[index], row, index);
                           });
    endRead();
    return read;
}

void ManagedObjectContext::fireRelationshipFault(ManagedObject* object, int relationship) {
    if (object->m_relations[size_t(relationship)].loaded || object->m_context != this)
        return;
    if (object->m_inserted) {
        object->m_relations[size_t(relationship)].loaded = true;
        return;
    }
    auto batch = batchAround(object, [relationship](ManagedObject* member) {
        return !member->m_relations[size_t(relationship)].loaded;
    });
    if (!loadRelationship(*object->m_entity, relationship, std::move(batch)))
        object->m_relations[size_t(relationship)].loaded = true;
}

VoidResult ManagedObjectContext::loadRelationship(const EntityDescription& entity, int relationshipIndex,
                                                  std::vector<ManagedObject*> sources) {
    const RelationshipDescription& relationship = entity.relationship(relationshipIndex);
    const EntityDescription& destination =
        m_coordinator->managedObjectModel().entity(relationship.destination);
    std::erase_if(sources, [&](ManagedObject* source) {
        auto& relation = source->m_relations[size_t(relationshipIndex)];
        if (source->m_inserted) {
            relation.loaded = true;
            return true;
        }
        return relation.loaded;
    });
    if (sources.empty())
        return {};
    // The related objects reached from one group form a group of their own, for their faults.
    std::shared_ptr<FetchGroup> group;
    if (const auto& sourceGroup = sources.front()->m_group) {
        if (sourceGroup->destinations.size() <= size_t(relationshipIndex))
            sourceGroup->destinations.resize(entity.relationships().size());
        auto& slot = sourceGroup->destinations[size_t(relationshipIndex)];
        if (!slot) {
            slot = std::make_shared<FetchGroup>();
            slot->entity = destination.entityIndex();
        }
        group = slot;
    } else {
        group = std::make_shared<FetchGroup>();
        group->entity = destination.entityIndex();
    }

    if (auto begun = beginRead(); !begun)
        return begun;
    VoidResult result;
    if (relationship.storage == RelationshipDescription::Storage::foreignKey) {
        // Of records still faults only the key column is read; they stay faults.
        std::vector<ManagedObject*> unread;
        for (ManagedObject* source : sources)
            if (!source->m_loaded && source->m_key > 0)
                unread.push_back(source);
        result = readRows(entity, "Z_PK, " + EntityDescription::quoted(relationship.name), unread,
                          [&](ManagedObject* source, const SqliteStatement& row, size_t) {
                              if (source->m_dirtyToOne & (1u << relationshipIndex))
                                  return;
                              source->m_relations[size_t(relationshipIndex)].foreignKey =
                                  row.isNull(1) ? 0 : row.int64(1);
                          });
        if (result) {
            for (ManagedObject* source : sources) {
                if (!source->m_rawRow.isEmpty())
                    source->decodeRawRow(); // the key column is in the row
                auto& relation = source->m_relations[size_t(relationshipIndex)];
                if (relation.loaded || source->m_context != this)
                    continue;
                relation.members.clear();
                if (relation.foreignKey != 0) {
                    ManagedObjectPtr target = objectFor(destination, relation.foreignKey, group);
                    if (!target->m_deleted && !target->m_gone)
                        relation.members.push_back(std::move(target));
                }
                relation.loaded = true;
            }
        }
    } else {
        std::unordered_map<qint64, std::vector<qint64>> related;
        std::vector<qint64> keys;
        keys.reserve(sources.size());
        for (ManagedObject* source : sources)
            keys.push_back(source->m_key);
        QByteArray prefix;
        QByteArray keyColumn;
        if (relationship.storage == RelationshipDescription::Storage::joinTable) {
            keyColumn = relationship.joinSource ? "src" : "dst";
            const QByteArray other = relationship.joinSource ? "dst" : "src";
            prefix = "SELECT " + keyColumn + ", " + other + " FROM " + relationship.joinTable;
        } else {
            keyColumn = EntityDescription::quoted(destination.relationship(relationship.inverse).name);
            prefix = "SELECT " + keyColumn + ", Z_PK FROM " + destination.tableName();
        }
        result = readByKeys(*m_connection, prefix, keyColumn, keys, [&](const SqliteStatement& row) {
            related[row.int64(0)].push_back(row.int64(1));
        });
        if (result) {
            for (ManagedObject* source : sources) {
                auto& relation = source->m_relations[size_t(relationshipIndex)];
                relation.members.clear();
                auto found = related.find(source->m_key);
                if (found != related.end()) {
                    std::sort(found->second.begin(), found->second.end());
                    for (qint64 key : found->second) {
                        ManagedObjectPtr member = objectFor(destination, key, group);
                        if (!member->m_deleted && !member->m_gone)
                            relation.members.push_back(std::move(member));
                    }
                }
                for (const auto& removed : relation.pendingRemoves)
                    std::erase(relation.members, removed);
                for (const auto& added : relation.pendingAdds)
                    if (std::find(relation.members.begin(), relation.members.end(), added) ==
                        relation.members.end())
                        relation.members.push_back(added);
                relation.pendingAdds.clear();
                relation.pendingRemoves.clear();
                relation.loaded = true;
            }
        }
    }
    endRead();
    return result;
}

VoidResult ManagedObjectContext::loadCounts(const EntityDescription& entity, int relationshipIndex,
                                            std::vector<ManagedObject*> sources) {
    const RelationshipDescription& relationship = entity.relationship(relationshipIndex);
    const EntityDescription& destination =
        m_coordinator->managedObjectModel().entity(relationship.destination);
    std::vector<qint64> keys;
    for (ManagedObject* source : sources)
        if (source->m_key > 0)
            keys.push_back(source->m_key);
    QByteArray prefix;
    QByteArray keyColumn;
    if (relationship.storage == RelationshipDescription::Storage::joinTable) {
        keyColumn = relationship.joinSource ? "src" : "dst";
        prefix = "SELECT " + keyColumn + " FROM " + relationship.joinTable;
    } else {
        keyColumn = EntityDescription::quoted(destination.relationship(relationship.inverse).name);
        prefix = "SELECT " + keyColumn + " FROM " + destination.tableName();
    }
    if (auto begun = beginRead(); !begun)
        return begun;
    std::unordered_map<qint64, qsizetype> counts;
    auto result = readByKeys(*m_connection, prefix, keyColumn, keys,
                             [&](const SqliteStatement& row) { ++counts[row.int64(0)]; });
    endRead();
    if (!result)
        return result;
    for (ManagedObject* source : sources) {
        auto found = counts.find(source->m_key);
        source->m_relations[size_t(relationshipIndex)].cachedCount =
            found == counts.end() ? 0 : found->second;
    }
    return {};
}

qsizetype ManagedObjectContext::relationshipCount(ManagedObject* object, int relationship) {
    auto& relation = object->m_relations[size_t(relationship)];
    if (!object->m_entity->relationship(relationship).toMany)
        return currentToOne(object, relationship) ? 1 : 0;
    if (relation.loaded || object->m_inserted || object->m_context != this)
        return qsizetype(relation.members.size());
    if (!relation.pendingAdds.empty() || !relation.pendingRemoves.empty()) {
        fireRelationshipFault(object, relationship);
        return qsizetype(relation.members.size());
    }
    if (relation.cachedCount >= 0)
        return relation.cachedCount;
    auto batch = batchAround(object, [relationship](ManagedObject* member) {
        const auto& state = member->m_relations[size_t(relationship)];
        return !state.loaded && state.cachedCount < 0 && state.pendingAdds.empty() &&
               state.pendingRemoves.empty();
    });
    if (!loadCounts(*object->m_entity, relationship, std::move(batch)))
        return 0;
    return std::max<qsizetype>(relation.cachedCount, 0);
}

ManagedObjectPtr ManagedObjectContext::currentToOne(ManagedObject* object, int relationship) {
    auto& relation = object->m_relations[size_t(relationship)];
    if (!relation.loaded && object->m_context == this) {
        // A kept row holds the key column; of a fault only that column is read (with its batch).
        if (object->m_loaded)
            object->ensureLoaded();
        if (!relation.loaded)
            fireRelationshipFault(object, relationship);
    }
    return relation.members.empty() ? nullptr : relation.members.front();
}

Result<std::vector<ManagedObjectPtr>> ManagedObjectContext::fetch(const FetchRequest& request) {
    if (!m_coordinator)
        return fail(Error(StoreError::noStore, QStringLiteral("the context has no coordinator")));
    const EntityDescription* entity = entityDescription(request.entityName);
    if (!entity)
        return fail(
            Error(StoreError::unknownEntity, QStringLiteral("no entity named %1").arg(request.entityName)));
    SqlQueryBuilder builder(m_coordinator->managedObjectModel());
    QByteArray sql = "SELECT t0.Z_PK FROM " + entity->tableName() + " t0";
    std::vector<SqlValue> bindings;
    if (request.predicate) {
        auto where = builder.where(*entity, *request.predicate);
        if (!where)
            return fail(where.error());
        sql += " WHERE " + where->sql;
        bindings = std::move(where->bindings);
    }
    auto order = builder.orderBy(*entity, request.sortDescriptors);
    if (!order)
        return fail(order.error());
    sql += " ORDER BY " + *order;
    if (request.fetchLimit > 0 || request.fetchOffset > 0) {
        sql += " LIMIT ? OFFSET ?";
        bindings.push_back(qint64(request.fetchLimit > 0 ? request.fetchLimit : -1));
        bindings.push_back(qint64(std::max(request.fetchOffset, 0)));
    }

    if (auto begun = beginRead(); !begun)
        return fail(begun.error());
    std::vector<qint64> keys;
    {
        auto statement = m_connection->prepare(sql);
        if (!statement) {
            endRead();
            return fail(statement.error());
        }
        statement->bindAll(bindings);
        for (;;) {
            auto row = statement->step();
            if (!row) {
                endRead();
                return fail(row.error());
            }
            if (!*row)
                break;
            keys.push_back(statement->int64(0));
        }
    }
    auto group = std::make_shared<FetchGroup>();
    group->entity = entity->entityIndex();
    group->members.reserve(keys.size());
    std::vector<ManagedObjectPtr> results;
    results.reserve(keys.size());
    std::vector<ManagedObject*> unread;
    auto& registered = m_registered[size_t(entity->entityIndex())];
    if (keys.size() > 1024)
        registered.reserve(registered.size() + keys.size()); // small fetches let the map grow geometrically
    for (qint64 key : keys) {
        ManagedObjectPtr object = objectFor(*entity, key, nullptr);
        if (object->m_deleted || object->m_gone)
            continue; // deleted in this context, not yet saved
        object->m_group = group;
        object->m_groupIndex = quint32(group->members.size());
        group->members.push_back(object);
        if (!object->m_loaded)
            unread.push_back(object.get());
        results.push_back(std::move(object));
    }
    VoidResult loaded;
    if (!request.returnsObjectsAsFaults)
        loaded = loadRows(*entity, std::move(unread));
    if (loaded && !request.relationshipKeyPathsForPrefetching.isEmpty())
        loaded = prefetch(results, request.relationshipKeyPathsForPrefetching);
    endRead();
    if (!loaded)
        return fail(loaded.error());
    if (!request.returnsObjectsAsFaults)
        std::erase_if(results, [](const ManagedObjectPtr& object) { return object->m_gone; });
    return results;
}

Result<qsizetype> ManagedObjectContext::count(const FetchRequest& request) {
    if (!m_coordinator)
        return fail(Error(StoreError::noStore, QStringLiteral("the context has no coordinator")));
    const EntityDescription* entity = entityDescription(request.entityName);
    if (!entity)
        return fail(
            Error(StoreError::unknownEntity, QStringLiteral("no entity named %1").arg(request.entityName)));
    SqlQueryBuilder builder(m_coordinator->managedObjectModel());
    QByteArray sql = "SELECT count(*) FROM (SELECT t0.Z_PK FROM " + entity->tableName() + " t0";
    std::vector<SqlValue> bindings;
    if (request.predicate) {
        auto where = builder.where(*entity, *request.predicate);
        if (!where)
            return fail(where.error());
        sql += " WHERE " + where->sql;
        bindings = std::move(where->bindings);
    }
    if (request.fetchLimit > 0 || request.fetchOffset > 0) {
        sql += " LIMIT ? OFFSET ?";
        bindings.push_back(qint64(request.fetchLimit > 0 ? request.fetchLimit : -1));
        bindings.push_back(qint64(std::max(request.fetchOffset, 0)));
    }
    sql += ")";
    if (auto begun = beginRead(); !begun)
        return fail(begun.error());
    auto statement = m_connection->prepare(sql);
    if (!statement) {
        endRead();
        return fail(statement.error());
    }
    statement->bindAll(bindings);
    auto row = statement->step();
    const qsizetype result = row && *row ? qsizetype(statement->int64(0)) : 0;
    *statement = SqliteStatement();
    endRead();
    if (!row)
        return fail(row.error());
    return result;
}

Result<std::vector<ObjectID>> ManagedObjectContext::objectIDsSharingValue(const QString& entityName,
                                                                          const QString& attributeName) {
    const EntityDescription* entity = entityDescription(entityName);
    if (!entity)
        return fail(Error(StoreError::unknownEntity, QStringLiteral("no entity named %1").arg(entityName)));
    if (entity->attributeIndex(attributeName) < 0)
        return fail(Error(StoreError::invalidKeyPath,
                          QStringLiteral("%1 has no attribute %2").arg(entityName, attributeName)));
    const QByteArray column = EntityDescription::quoted(attributeName);
    if (auto begun = beginRead(); !begun)
        return fail(begun.error());
    std::vector<ObjectID> ids;
    auto statement = m_connection->prepare("SELECT Z_PK FROM " + entity->tableName() + " WHERE " + column +
                                           " IN (SELECT " + column + " FROM " + entity->tableName() +
                                           " GROUP BY " + column + " HAVING count(*) > 1)");
    if (!statement) {
        endRead();
        return fail(statement.error());
    }
    for (;;) {
        auto row = statement->step();
        if (!row) {
            *statement = SqliteStatement();
            endRead();
            return fail(row.error());
        }
        if (!*row)
            break;
        ids.emplace_back(entity, statement->int64(0));
    }
    *statement = SqliteStatement();
    endRead();
    return ids;
}

Result<ManagedObjectPtr> ManagedObjectContext::existingObject(const ObjectID& id) {
    if (!m_coordinator || !id.isValid())
        return fail(Error(StoreError::objectNotFound,
                          QStringLiteral("no object with identifier %1").arg(id.uriRepresentation())));
    const ObjectModel& model = m_coordinator->managedObjectModel();
    if (id.entity()->entityIndex() >= model.entityCount() ||
        &model.entity(id.entity()->entityIndex()) != id.entity())
        return fail(
            Error(StoreError::objectNotFound,
                  QStringLiteral("the identifier %1 belongs to another model").arg(id.uriRepresentation())));
    if (auto object = registeredObject(id.entity()->entityIndex(), id.primaryKey())) {
        if (object->m_inserted || object->m_loaded)
            return object;
        if (auto loaded = loadRows(*id.entity(), {object.get()}); !loaded)
            return fail(loaded.error());
        if (!object->m_gone)
            return object;
        return fail(Error(StoreError::objectNotFound,
                          QStringLiteral("no object with identifier %1").arg(id.uriRepresentation())));
    }
    if (id.isTemporaryID())
        return fail(Error(StoreError::objectNotFound,
                          QStringLiteral("no object with identifier %1").arg(id.uriRepresentation())));
    ManagedObjectPtr object = objectFor(*id.entity(), id.primaryKey(), nullptr);
    if (auto loaded = loadRows(*id.entity(), {object.get()}); !loaded)
        return fail(loaded.error());
    if (object->m_gone)
        return fail(Error(StoreError::objectNotFound,
                          QStringLiteral("no object with identifier %1").arg(id.uriRepresentation())));
    return object;
}

VoidResult ManagedObjectContext::prefetch(const std::vector<ManagedObjectPtr>& objects,
                                          const QStringList& relationshipKeyPaths) {
    if (objects.empty() || !m_coordinator)
        return {};
    if (auto begun = beginRead(); !begun)
        return begun;
    VoidResult result;
    // The objects' own rows first, in one read per entity.
    std::unordered_map<int, std::vector<ManagedObject*>> faults;
    for (const auto& object : objects)
        if (object && object->m_context == this && !object->m_loaded && !object->m_inserted)
            faults[object->m_entity->entityIndex()].push_back(object.get());
    for (auto& [entityIndex, members] : faults) {
        result = loadRows(m_coordinator->managedObjectModel().entity(entityIndex), std::move(members));
        if (!result) {
            endRead();
            return result;
        }
    }
    for (const QString& path : relationshipKeyPaths) {
        std::vector<ManagedObjectPtr> level = objects;
        for (const QString& key : path.split(QLatin1Char('.'))) {
            std::unordered_map<int, std::vector<ManagedObject*>> byEntity;
            for (const auto& object : level)
                if (object && object->m_context == this)
                    byEntity[object->m_entity->entityIndex()].push_back(object.get());
            std::vector<ManagedObjectPtr> next;
            for (auto& [entityIndex, members] : byEntity) {
                const EntityDescription& entity = m_coordinator->managedObjectModel().entity(entityIndex);
                const int relationship = entity.relationshipIndex(key);
                if (relationship < 0) {
                    endRead();
                    return fail(Error(StoreError::invalidKeyPath,
                                      QStringLiteral("%1 has no relationship %2").arg(entity.name(), key)));
                }
                std::vector<ManagedObject*> unloaded;
                for (ManagedObject* member : members)
                    if (!member->m_relations[size_t(relationship)].loaded)
                        unloaded.push_back(member);
                if (!unloaded.empty()) {
                    // Keep the group of the objects the caller named, not of their whole fetch.
                    auto group = std::make_shared<FetchGroup>();
                    group->entity = entityIndex;
                    group->members.reserve(unloaded.size());
                    for (ManagedObject* member : unloaded) {
                        if (!member->m_group) {
                            member->m_group = group;
                            member->m_groupIndex = quint32(group->members.size());
                            group->members.push_back(member->shared_from_this());
                        }
                    }
                    result = loadRelationship(entity, relationship, std::move(unloaded));
                    if (!result)
                        break;
                }
                std::vector<ManagedObject*> destinations;
                for (ManagedObject* member : members)
                    for (const auto& related : member->m_relations[size_t(relationship)].members)
                        if (!related->m_loaded && !related->m_inserted)
                            destinations.push_back(related.get());
                if (!destinations.empty()) {
                    std::sort(destinations.begin(), destinations.end());
                    destinations.erase(std::unique(destinations.begin(), destinations.end()),
                                       destinations.end());
                    const EntityDescription& destination = m_coordinator->managedObjectModel().entity(
                        entity.relationship(relationship).destination);
                    result = loadRows(destination, destinations);
                    if (!result)
                        break;
                }
                for (ManagedObject* member : members)
                    for (const auto& related : member->m_relations[size_t(relationship)].members)
                        next.push_back(related);
            }
            if (!result)
                break;
            level = std::move(next);
        }
        if (!result)
            break;
    }
    endRead();
    return result;
}

// --- Changing

ManagedObjectPtr ManagedObjectContext::insertNewObject(const EntityDescription& entity) {
    ManagedObjectPtr object = entity.instantiate();
    object->m_entity = &entity;
    object->m_context = this;
    object->m_key = m_nextTemporaryKey--;
    object->m_values.resize(entity.attributes().size());
    object->m_relations.resize(entity.relationships().size());
    for (auto& relation : object->m_relations) {
        relation.loaded = true;
        relation.cachedCount = 0;
    }
    object->m_loaded = true;
    object->m_inserted = true;
    object->m_insertPosition = m_undo.size();
    if (m_registered.size() <= size_t(entity.entityIndex()))
        m_registered.resize(size_t(entity.entityIndex()) + 1);
    m_registered[size_t(entity.entityIndex())].emplace(object->m_key, object);
    m_inserted.push_back(object);
    UndoEntry entry;
    entry.kind = UndoEntry::Kind::insert;
    entry.object = object;
    m_undo.push_back(std::move(entry));
    return object;
}

bool ManagedObjectContext::shouldLog(const ManagedObject* object) const {
    // Changes to an object inserted after the newest savepoint vanish with the insertion itself.
    return !(object->m_inserted && object->m_insertPosition >= m_latestMark);
}

void ManagedObjectContext::setValue(ManagedObject* object, int attribute, const QVariant& value) {
    if (object->m_context != this)
        return;
    object->ensureLoaded();
    if (object->m_values.size() < object->m_entity->attributes().size())
        object->m_values.resize(object->m_entity->attributes().size());
    QVariant& stored = object->m_values[size_t(attribute)];
    const quint64 bit = quint64(1) << attribute;
    if (!object->m_inserted && !(object->m_dirtyAttributes & bit) && sameValue(stored, value))
        return;
    if (shouldLog(object)) {
        UndoEntry entry;
        entry.kind = UndoEntry::Kind::setValue;
        entry.object = object->shared_from_this();
        entry.index = attribute;
        entry.oldValue = stored;
        entry.oldDirty = (object->m_dirtyAttributes & bit) != 0;
        m_undo.push_back(std::move(entry));
    }
    stored = value;
    object->m_dirtyAttributes |= bit;
    if (!object->m_inserted && !object->m_inUpdatedList) {
        object->m_inUpdatedList = true;
        m_updated.push_back(object->shared_from_this());
    }
}

void ManagedObjectContext::memberAdd(ManagedObject* object, int relationship,
                                     const ManagedObjectPtr& member) {
    auto& relation = object->m_relations[size_t(relationship)];
    relation.cachedCount = -1;
    relation.modified = true;
    if (relation.loaded || object->m_inserted) {
        if (std::find(relation.members.begin(), relation.members.end(), member) == relation.members.end())
            relation.members.push_back(member);
    } else {
        auto removed = std::find(relation.pendingRemoves.begin(), relation.pendingRemoves.end(), member);
        if (removed != relation.pendingRemoves.end())
            relation.pendingRemoves.erase(removed);
        else if (std::find(relation.pendingAdds.begin(), relation.pendingAdds.end(), member) ==
                 relation.pendingAdds.end())
            relation.pendingAdds.push_back(member);
    }
    if (!object->m_inserted && !object->m_inUpdatedList) {
        object->m_inUpdatedList = true;
        m_updated.push_back(object->shared_from_this());
    }
}

void ManagedObjectContext::memberRemove(ManagedObject* object, int relationship,
                                        const ManagedObjectPtr& member) {
    auto& relation = object->m_relations[size_t(relationship)];
    relation.cachedCount = -1;
    relation.modified = true;
    if (relation.loaded || object->m_inserted) {
        std::erase(relation.members, member);
    } else {
        auto added = std::find(relation.pendingAdds.begin(), relation.pendingAdds.end(), member);
        if (added != relation.pendingAdds.end())
            relation.pendingAdds.erase(added);
        else if (std::find(relation.pendingRemoves.begin(), relation.pendingRemoves.end(), member) ==
                 relation.pendingRemoves.end())
            relation.pendingRemoves.push_back(member);
    }
    if (!object->m_inserted && !object->m_inUpdatedList) {
        object->m_inUpdatedList = true;
        m_updated.push_back(object->shared_from_this());
    }
}

void ManagedObjectContext::recordLink(const RelationshipDescription& description, ManagedObject* source,
                                      ManagedObject* destination, bool add, UndoEntry* undo) {
    const RelationshipDescription* owner = &description;
    ManagedObject* first = source;
    ManagedObject* second = destination;
    if (!description.joinSource) {
        owner = &m_coordinator->managedObjectModel()
                     .entity(description.destination)
                     .relationship(description.inverse);
        std::swap(first, second);
    }
    const LinkKey key{owner, first, second};
    auto found = m_links.find(key);
    if (undo) {
        undo->hadPreviousLink = found != m_links.end();
        if (undo->hadPreviousLink)
            undo->previousLink = found->second;
    }
    m_links[key] = LinkChange{add, first->shared_from_this(), second->shared_from_this()};
}

void ManagedObjectContext::link(ManagedObject* source, int relationship, const ManagedObjectPtr& destination,
                                bool add, bool log) {
    if (source->m_context != this || !destination || destination->m_context != this)
        return;
    const RelationshipDescription& description = source->m_entity->relationship(relationship);
    if (destination->m_entity->entityIndex() != description.destination)
        return;
    switch (description.storage) {
    case RelationshipDescription::Storage::foreignKey:
        if (add)
            setToOne(source, relationship, destination, log);
        else if (currentToOne(source, relationship) == destination)
            setToOne(source, relationship, nullptr, log);
        return;
    case RelationshipDescription::Storage::inverseForeignKey:
        if (add)
            setToOne(destination.get(), description.inverse, source->shared_from_this(), log);
        else if (currentToOne(destination.get(), description.inverse).get() == source)
            setToOne(destination.get(), description.inverse, nullptr, log);
        return;
    case RelationshipDescription::Storage::joinTable:
        break;
    }
    ManagedObjectPtr self = source->shared_from_this();
    UndoEntry entry;
    entry.kind = UndoEntry::Kind::link;
    entry.object = self;
    entry.index = relationship;
    entry.add = add;
    entry.target = destination;
    if (add) {
        memberAdd(source, relationship, destination);
        memberAdd(destination.get(), description.inverse, self);
    } else {
        memberRemove(source, relationship, destination);
        memberRemove(destination.get(), description.inverse, self);
    }
    recordLink(description, source, destination.get(), add, &entry);
    if (log)
        m_undo.push_back(std::move(entry));
}

void ManagedObjectContext::setToOne(ManagedObject* source, int relationship,
                                    const ManagedObjectPtr& destination, bool log) {
    if (source->m_context != this || (destination && destination->m_context != this))
        return;
    const RelationshipDescription& description = source->m_entity->relationship(relationship);
    if (destination && destination->m_entity->entityIndex() != description.destination)
        return;
    ManagedObjectPtr old = currentToOne(source, relationship);
    if (old == destination)
        return;
    ManagedObjectPtr self = source->shared_from_this();
    if (old)
        memberRemove(old.get(), description.inverse, self);
    if (destination)
        memberAdd(destination.get(), description.inverse, self);
    const quint32 bit = 1u << relationship;
    if (log) {
        UndoEntry entry;
        entry.kind = UndoEntry::Kind::setToOne;
        entry.object = self;
        entry.index = relationship;
        entry.target = destination;
        entry.oldTarget = old;
        entry.oldDirty = (source->m_dirtyToOne & bit) != 0;
        m_undo.push_back(std::move(entry));
    }
    auto& relation = source->m_relations[size_t(relationship)];
    relation.members.clear();
    if (destination)
        relation.members.push_back(destination);
    relation.foreignKey = destination ? destination->m_key : 0;
    relation.loaded = true;
    source->m_dirtyToOne |= bit;
    if (!source->m_inserted && !source->m_inUpdatedList) {
        source->m_inUpdatedList = true;
        m_updated.push_back(self);
    }
}

void ManagedObjectContext::deleteObject(const ManagedObjectPtr& object) {
    if (!object || object->m_context != this || object->m_deleted)
        return;
    if (!object->m_loaded && !object->m_inserted) {
        fireFault(object.get());
        if (object->m_gone)
            return;
    }
    // Take the object out of every relationship first, so that no registered object keeps pointing at it.
    const EntityDescription& entity = *object->m_entity;
    for (int r = 0; r < int(entity.relationships().size()); ++r) {
        if (!entity.relationship(r).toMany) {
            if (currentToOne(object.get(), r))
                setToOne(object.get(), r, nullptr, true);
            continue;
        }
        const std::vector<ManagedObjectPtr> members = object->toMany(r);
        for (const auto& member : members)
            link(object.get(), r, member, false, true);
    }
    object->m_deleted = true;
    m_deleted.push_back(object);
    UndoEntry entry;
    entry.kind = UndoEntry::Kind::remove;
    entry.object = object;
    m_undo.push_back(std::move(entry));
}

bool ManagedObjectContext::hasChanges() const {
    for (const auto& object : m_inserted)
        if (!object->m_deleted)
            return true;
    for (const auto& object : m_deleted)
        if (!object->m_inserted)
            return true;
    for (const auto& object : m_updated)
        if (!object->m_deleted && !object->m_inserted && !object->m_gone &&
            (object->m_dirtyAttributes || object->m_dirtyToOne))
            return true;
    for (const auto& [key, change] : m_links) {
        const bool firstNever = change.source->m_inserted && change.source->m_deleted;
        const bool secondNever = change.destination->m_inserted && change.destination->m_deleted;
        if (!firstNever && !secondNever)
            return true;
    }
    return false;
}

size_t ManagedObjectContext::changeMark() {
    m_latestMark = std::max(m_latestMark, m_undo.size());
    return m_undo.size();
}

void ManagedObjectContext::rollbackToMark(size_t mark) {
    while (m_undo.size() > mark) {
        UndoEntry entry = std::move(m_undo.back());
        m_undo.pop_back();
        undo(entry);
    }
}

void ManagedObjectContext::rollback() {
    rollbackToMark(0);
    ++m_undoGeneration;
    // Nothing can be left, but make sure of it: the unit of work is empty after a rollback.
    for (const auto& object : m_updated) {
        object->m_inUpdatedList = false;
        object->m_dirtyAttributes = 0;
        object->m_dirtyToOne = 0;
    }
    m_updated.clear();
    m_links.clear();
    m_latestMark = 0;
}

void ManagedObjectContext::undo(UndoEntry& entry) {
    ManagedObject* object = entry.object.get();
    switch (entry.kind) {
    case UndoEntry::Kind::setValue: {
        object->m_values[size_t(entry.index)] = entry.oldValue;
        const quint64 bit = quint64(1) << entry.index;
        object->m_dirtyAttributes =
            entry.oldDirty ? (object->m_dirtyAttributes | bit) : (object->m_dirtyAttributes & ~bit);
        break;
    }
    case UndoEntry::Kind::setToOne: {
        const RelationshipDescription& description = object->m_entity->relationship(entry.index);
        if (entry.target)
            memberRemove(entry.target.get(), description.inverse, entry.object);
        if (entry.oldTarget)
            memberAdd(entry.oldTarget.get(), description.inverse, entry.object);
        auto& relation = object->m_relations[size_t(entry.index)];
        relation.members.clear();
        if (entry.oldTarget)
            relation.members.push_back(entry.oldTarget);
        relation.foreignKey = entry.oldTarget ? entry.oldTarget->m_key : 0;
        relation.loaded = true;
        const quint32 bit = 1u << entry.index;
        object->m_dirtyToOne = entry.oldDirty ? (object->m_dirtyToOne | bit) : (object->m_dirtyToOne & ~bit);
        break;
    }
    case UndoEntry::Kind::link: {
        const RelationshipDescription& description = object->m_entity->relationship(entry.index);
        if (entry.add) {
            memberRemove(object, entry.index, entry.target);
            memberRemove(entry.target.get(), description.inverse, entry.object);
        } else {
            memberAdd(object, entry.index, entry.target);
            memberAdd(entry.target.get(), description.inverse, entry.object);
        }
        const RelationshipDescription* owner = &description;
        ManagedObject* first = object;
        ManagedObject* second = entry.target.get();
        if (!description.joinSource) {
            owner = &m_coordinator->managedObjectModel()
                         .entity(description.destination)
                         .relationship(description.inverse);
            std::swap(first, second);
        }
        const LinkKey key{owner, first, second};
        if (entry.hadPreviousLink)
            m_links[key] = entry.previousLink;
        else
            m_links.erase(key);
        break;
    }
    case UndoEntry::Kind::insert:
        m_registered[size_t(object->m_entity->entityIndex())].erase(object->m_key);
        std::erase(m_inserted, entry.object);
        object->m_inserted = false;
        object->m_gone = true;
        detach(object);
        break;
    case UndoEntry::Kind::remove:
        object->m_deleted = false;
        std::erase(m_deleted, entry.object);
        break;
    }
}

void ManagedObjectContext::refreshAllObjects() {
    // What changed in the store since it was read is found in the history and read again on access;
    // what did not change is exactly what a new read would give, so it stays cached.
    if (!m_coordinator)
        return;
    if (beginRead())
        endRead();
}

void ManagedObjectContext::reset() {
    for (auto& registered : m_registered) {
        for (auto& [key, object] : registered)
            detach(object.get());
        registered.clear();
    }
    for (auto& object : m_inserted)
        detach(object.get());
    for (auto& object : m_updated)
        object->m_inUpdatedList = false;
    m_inserted.clear();
    m_deleted.clear();
    m_updated.clear();
    m_undo.clear();
    ++m_undoGeneration;
    m_links.clear();
    m_latestMark = 0;
}

// --- Saving

VoidResult ManagedObjectContext::bindAttribute(SqliteStatement& statement, int index,
                                               const AttributeDescription& attribute, const QVariant& value) {
    auto stored = SqlQueryBuilder::storageValue(attribute, value);
    if (!stored)
        return fail(stored.error());
    statement.bind(index, *stored);
    return {};
}

Result<qint64> ManagedObjectContext::appendHistory(const std::vector<HistoryChange>& history) {
    auto statement =
        m_connection->prepare("INSERT INTO Z_HISTORY (author, timestamp, changes) VALUES (?, ?, ?)");
    if (!statement)
        return fail(statement.error());
    statement->bind(1, m_transactionAuthor);
    statement->bind(2, Clock::now().toMSecsSinceEpoch());
    statement->bind(3, PersistentHistory::encode(history));
    if (auto ran = statement->run(); !ran)
        return fail(ran.error());
    const qint64 token = m_connection->lastInsertRowId();
    *statement = SqliteStatement();
    if (token % 512 == 0) {
        // Keep the history bounded; a context that falls further behind reloads what it reads.
        auto prune = m_connection->prepare("DELETE FROM Z_HISTORY WHERE token <= ?");
        if (prune) {
            prune->bind(1, token - 50000);
            prune->run();
        }
    }
    return token;
}

VoidResult ManagedObjectContext::writeChanges(std::vector<HistoryChange>& history,
                                              std::vector<std::pair<ManagedObject*, qint64>>& assigned) {
    const ObjectModel& model = m_coordinator->managedObjectModel();
    std::vector<std::vector<qint64>> inserted(size_t(model.entityCount()));
    std::vector<std::vector<qint64>> updated(size_t(model.entityCount()));
    std::vector<std::vector<qint64>> deleted(size_t(model.entityCount()));

    auto targetKey = [](ManagedObject* object, int relationship) -> qint64 {
        const auto& relation = object->m_relations[size_t(relationship)];
        if (relation.loaded) {
            if (relation.members.empty())
                return 0;
            const ManagedObject* target = relation.members.front().get();
            return target->m_deleted ? 0 : target->m_key;
        }
        return relation.foreignKey;
    };

    // 1. New rows, destinations of key columns first.
    for (int entityIndex : model.insertionOrder()) {
        const EntityDescription& entity = model.entity(entityIndex);
        QByteArray columns;
        QByteArray marks;
        for (const auto& attribute : entity.attributes()) {
            columns += (columns.isEmpty() ? "" : ", ") + EntityDescription::quoted(attribute.name);
            marks += marks.isEmpty() ? "?" : ", ?";
        }
        for (int relationship : entity.foreignKeys()) {
            columns += (columns.isEmpty() ? "" : ", ") +
                       EntityDescription::quoted(entity.relationship(relationship).name);
            marks += marks.isEmpty() ? "?" : ", ?";
        }
        const QByteArray sql = columns.isEmpty()
                                   ? QByteArray("INSERT INTO " + entity.tableName() + " DEFAULT VALUES")
                                   : QByteArray("INSERT INTO " + entity.tableName() + " (" + columns +
                                                ") VALUES (" + marks + ")");
        for (const auto& object : m_inserted) {
            if (object->m_deleted || object->m_entity != &entity)
                continue;
            auto statement = m_connection->prepare(sql);
            if (!statement)
                return fail(statement.error());
            int index = 1;
            for (size_t a = 0; a < entity.attributes().size(); ++a)
                if (auto bound =
                        bindAttribute(*statement, index++, entity.attributes()[a], object->m_values[a]);
                    !bound)
                    return bound;
            for (int relationship : entity.foreignKeys()) {
                const qint64 key = targetKey(object.get(), relationship);
                if (key > 0)
                    statement->bind(index++, key);
                else
                    statement->bindNull(index++);
            }
            if (auto ran = statement->run(); !ran)
                return ran;
            assigned.emplace_back(object.get(), object->m_key);
            object->m_key = m_connection->lastInsertRowId();
            inserted[size_t(entityIndex)].push_back(object->m_key);
        }
    }

    // 2. Changed attributes and key columns of stored rows.
    for (const auto& object : m_updated) {
        if (object->m_inserted || object->m_deleted || object->m_gone)
            continue;
        const EntityDescription& entity = *object->m_entity;
        if (object->m_dirtyAttributes == 0 && object->m_dirtyToOne == 0) {
            // Only links changed; those are written below.
            continue;
        }
        QByteArray sets;
        for (size_t a = 0; a < entity.attributes().size(); ++a)
            if (object->m_dirtyAttributes & (quint64(1) << a))
                sets += (sets.isEmpty() ? "" : ", ") +
                        EntityDescription::quoted(entity.attributes()[a].name) + " = ?";
        for (int relationship : entity.foreignKeys())
            if (object->m_dirtyToOne & (1u << relationship))
                sets += (sets.isEmpty() ? "" : ", ") +
                        EntityDescription::quoted(entity.relationship(relationship).name) + " = ?";
        auto statement =
            m_connection->prepare("UPDATE " + entity.tableName() + " SET " + sets + " WHERE Z_PK = ?");
        if (!statement)
            return fail(statement.error());
        int index = 1;
        for (size_t a = 0; a < entity.attributes().size(); ++a)
            if (object->m_dirtyAttributes & (quint64(1) << a))
                if (auto bound =
                        bindAttribute(*statement, index++, entity.attributes()[a], object->m_values[a]);
                    !bound)
                    return bound;
        for (int relationship : entity.foreignKeys()) {
            if (!(object->m_dirtyToOne & (1u << relationship)))
                continue;
            const qint64 key = targetKey(object.get(), relationship);
            if (key > 0)
                statement->bind(index++, key);
            else
                statement->bindNull(index++);
            // The old and the new destination's lists changed as well.
            const int destination = entity.relationship(relationship).destination;
            if (key > 0)
                updated[size_t(destination)].push_back(key);
        }
        statement->bind(index, object->m_key);
        if (auto ran = statement->run(); !ran)
            return ran;
        updated[size_t(entity.entityIndex())].push_back(object->m_key);
    }
    // Old destinations of changed key columns: their inverse lists lost a member.
    for (const auto& entry : m_undo) {
        if (entry.kind == UndoEntry::Kind::setToOne && entry.oldTarget && entry.oldTarget->m_key > 0)
            updated[size_t(entry.oldTarget->m_entity->entityIndex())].push_back(entry.oldTarget->m_key);
    }

    // 3. Links of join tables.
    for (const auto& [key, change] : m_links) {
        ManagedObject* first = change.source.get();
        ManagedObject* second = change.destination.get();
        if ((first->m_inserted && first->m_deleted) || (second->m_inserted && second->m_deleted) ||
            first->m_key <= 0 || second->m_key <= 0)
            continue;
        if (change.add && (first->m_deleted || second->m_deleted))
            continue;
        const auto* owner = static_cast<const RelationshipDescription*>(key.table);
        const QByteArray sql = change.add
            ? QByteArray("INSERT OR IGNORE INTO " + owner->joinTable + " (src, dst) VALUES (?, ?)")
            : QByteArray("DELETE FROM " + owner->joinTable + " WHERE src = ? AND dst = ?");
        auto statement = m_connection->prepare(sql);
        if (!statement)
            return fail(statement.error());
        statement->bind(1, first->m_key);
        statement->bind(2, second->m_key);
        if (auto ran = statement->run(); !ran)
            return ran;
        updated[size_t(first->m_entity->entityIndex())].push_back(first->m_key);
        updated[size_t(second->m_entity->entityIndex())].push_back(second->m_key);
    }

    // 4. Deleted rows, with every link that still points at them.
    for (const auto& object : m_deleted) {
        if (object->m_inserted || object->m_key <= 0)
            continue;
        const EntityDescription& entity = *object->m_entity;
        for (const auto& relationship : entity.relationships()) {
            const EntityDescription& destination = model.entity(relationship.destination);
            QByteArray select;
            QByteArray clear;
            if (relationship.storage == RelationshipDescription::Storage::joinTable) {
                const QByteArray mine = relationship.joinSource ? "src" : "dst";
                const QByteArray other = relationship.joinSource ? "dst" : "src";
                select = "SELECT " + other + " FROM " + relationship.joinTable + " WHERE " + mine + " = ?";
                clear = "DELETE FROM " + relationship.joinTable + " WHERE " + mine + " = ?";
            } else if (relationship.storage == RelationshipDescription::Storage::inverseForeignKey) {
                const QByteArray column =
                    EntityDescription::quoted(destination.relationship(relationship.inverse).name);
                select = "SELECT Z_PK FROM " + destination.tableName() + " WHERE " + column + " = ?";
                clear = "UPDATE " + destination.tableName() + " SET " + column + " = NULL WHERE " + column +
                        " = ?";
            } else {
                select = "SELECT " + EntityDescription::quoted(relationship.name) + " FROM " +
                         entity.tableName() + " WHERE Z_PK = ? AND " +
                         EntityDescription::quoted(relationship.name) + " IS NOT NULL";
            }
            auto statement = m_connection->prepare(select);
            if (!statement)
                return fail(statement.error());
            statement->bind(1, object->m_key);
            for (;;) {
                auto row = statement->step();
                if (!row)
                    return fail(row.error());
                if (!*row)
                    break;
                updated[size_t(destination.entityIndex())].push_back(statement->int64(0));
            }
            *statement = SqliteStatement();
            if (!clear.isEmpty()) {
                auto clearing = m_connection->prepare(clear);
                if (!clearing)
                    return fail(clearing.error());
                clearing->bind(1, object->m_key);
                if (auto ran = clearing->run(); !ran)
                    return ran;
            }
        }
        auto statement = m_connection->prepare("DELETE FROM " + entity.tableName() + " WHERE Z_PK = ?");
        if (!statement)
            return fail(statement.error());
        statement->bind(1, object->m_key);
        if (auto ran = statement->run(); !ran)
            return ran;
        deleted[size_t(entity.entityIndex())].push_back(object->m_key);
    }

    for (int e = 0; e < model.entityCount(); ++e) {
        const QString& name = model.entity(e).name();
        if (!inserted[size_t(e)].empty())
            history.push_back(HistoryChange{name, HistoryChange::inserted, std::move(inserted[size_t(e)])});
        if (!updated[size_t(e)].empty())
            history.push_back(HistoryChange{name, HistoryChange::updated, std::move(updated[size_t(e)])});
        if (!deleted[size_t(e)].empty())
            history.push_back(HistoryChange{name, HistoryChange::deleted, std::move(deleted[size_t(e)])});
    }
    return {};
}

VoidResult ManagedObjectContext::save() {
    if (!hasChanges())
        return {};
    if (auto connected = ensureConnection(); !connected)
        return connected;
    // A read scope around the save is suspended for the write and taken up again after it.
    const bool resumeRead = m_read.isActive();
    m_read.commit();
    struct Resume {
        ManagedObjectContext* context;
        bool active;
        ~Resume() {
            if (!active)
                return;
            if (auto begun = SqliteTransaction::begin(*context->m_connection, SqliteTransaction::Kind::read)) {
                context->m_read = std::move(*begun);
                context->catchUpHistory();
            }
        }
    } resume{this, resumeRead};
    auto transaction = SqliteTransaction::begin(*m_connection, SqliteTransaction::Kind::write);
    if (!transaction)
        return fail(transaction.error());
    // Holding the write lock, take in what others wrote before: our transaction directly follows it.
    if (auto caught = catchUpHistory(); !caught)
        return caught;
    std::vector<HistoryChange> history;
    std::vector<std::pair<ManagedObject*, qint64>> assigned;
    VoidResult written = writeChanges(history, assigned);
    qint64 token = 0;
    if (written) {
        auto appended = appendHistory(history);
        if (appended)
            token = *appended;
        else
            written = fail(appended.error());
    }
    if (written)
        written = transaction->commit();
    if (!written) {
        transaction->rollback();
        for (auto& [object, temporaryKey] : assigned)
            object->m_key = temporaryKey;
        return written;
    }
    m_lastSeenToken = token;

    // The store now holds the unit of work: the objects become plain saved objects.
    for (auto& [object, temporaryKey] : assigned) {
        auto& registered = m_registered[size_t(object->m_entity->entityIndex())];
        registered.erase(temporaryKey);
        registered.emplace(object->m_key, object->shared_from_this());
    }
    for (const auto& object : m_inserted) {
        object->m_inserted = false;
        object->m_dirtyAttributes = 0;
        object->m_dirtyToOne = 0;
        for (size_t r = 0; r < object->m_relations.size(); ++r) {
            auto& relation = object->m_relations[r];
            relation.modified = false;
            if (!object->m_entity->relationship(int(r)).toMany)
                relation.foreignKey = relation.members.empty() ? 0 : relation.members.front()->m_key;
        }
    }
    for (const auto& object : m_updated) {
        object->m_inUpdatedList = false;
        object->m_dirtyAttributes = 0;
        object->m_dirtyToOne = 0;
        for (size_t r = 0; r < object->m_relations.size(); ++r) {
            auto& relation = object->m_relations[r];
            relation.modified = false;
            relation.pendingAdds.clear();
            relation.pendingRemoves.clear();
            if (!object->m_entity->relationship(int(r)).toMany && relation.loaded)
                relation.foreignKey = relation.members.empty() ? 0 : relation.members.front()->m_key;
        }
    }
    for (const auto& object : m_deleted) {
        m_registered[size_t(object->m_entity->entityIndex())].erase(object->m_key);
        object->m_gone = true;
        detach(object.get());
    }
    m_inserted.clear();
    m_updated.clear();
    m_deleted.clear();
    m_links.clear();
    m_undo.clear();
    ++m_undoGeneration;
    m_latestMark = 0;
    m_coordinator->didCommit();
    return {};
}

ManagedObjectContext::ReadScope::ReadScope(ManagedObjectContext& context) : m_context(context) {
    m_active = bool(context.beginRead());
}

ManagedObjectContext::ReadScope::~ReadScope() {
    if (m_active)
        m_context.endRead();
}

Result<qsizetype> ManagedObjectContext::executeBatchDelete(const QString& entityName) {
    const EntityDescription* entity = entityDescription(entityName);
    if (!entity)
        return fail(Error(StoreError::unknownEntity, QStringLiteral("no entity named %1").arg(entityName)));
    if (auto connected = ensureConnection(); !connected)
        return fail(connected.error());
    auto transaction = SqliteTransaction::begin(*m_connection, SqliteTransaction::Kind::write);
    if (!transaction)
        return fail(transaction.error());
    const ObjectModel& model = m_coordinator->managedObjectModel();
    std::vector<HistoryChange> history{HistoryChange{entity->name(), HistoryChange::allDeleted, {}}};
    QByteArray sql;
    for (const auto& relationship : entity->relationships()) {
        const EntityDescription& destination = model.entity(relationship.destination);
        if (relationship.storage == RelationshipDescription::Storage::joinTable) {
            sql += "DELETE FROM " + relationship.joinTable + ";";
        } else if (relationship.storage == RelationshipDescription::Storage::inverseForeignKey) {
            const QByteArray column =
                EntityDescription::quoted(destination.relationship(relationship.inverse).name);
            sql += "UPDATE " + destination.tableName() + " SET " + column + " = NULL WHERE " + column +
                   " IS NOT NULL;";
        }
        history.push_back(HistoryChange{destination.name(), HistoryChange::allRelationshipsChanged, {}});
    }
    qsizetype deleted = 0;
    VoidResult result = sql.isEmpty() ? VoidResult{} : m_connection->exec(sql);
    if (result) {
        auto statement = m_connection->prepare("DELETE FROM " + entity->tableName());
        if (!statement)
            result = fail(statement.error());
        else if (auto ran = statement->run(); !ran)
            result = ran;
        else
            deleted = m_connection->changes();
    }
    if (result) {
        auto appended = appendHistory(history);
        if (!appended)
            result = fail(appended.error());
    }
    if (result)
        result = transaction->commit();
    if (!result)
        return fail(result.error());
    // The context takes this transaction in like any other on its next read.
    m_coordinator->didCommit();
    return deleted;
}

} // namespace platform
