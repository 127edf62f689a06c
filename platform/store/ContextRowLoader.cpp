/*
 * Fills managed objects with what the store holds for them: whole rows, single columns, related
 * objects and counts of related records. A fault fired for one object is widened by batchAround to
 * unread members of its fetch group, so that one read serves them together. Object rows go through
 * readRows, which keeps objects and keys in the same sorted order; related keys and counts go
 * straight to readByKeys. Both run between beginRead and endRead of the context. Prefetch walks
 * key paths level by level with the same loaders. Unsaved relationship changes win over what is
 * stored.
 */
#include "platform/store/ContextRowLoader.h"

#include "platform/store/ContextChangeTracker.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/store/PersistentStoreCoordinator.h"
#include "platform/store/SqliteConnection.h"
#include "platform/store/StoreError.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <sqlite3.h>
#include <unordered_map>

namespace platform {

namespace {

constexpr size_t batchLimit = 2048; // objects loaded together when one of them faults
constexpr size_t inListChunk = 256; // keys per "IN (...)" list
// Related objects linked between two asks whether the program is ending.
constexpr size_t sourcesBetweenAsks = 1024;

// A prefetch of a whole library links its objects for a second or more after its statements: it stops, as
// they do, once the program is asked to end.
bool givenUpAt(size_t index) {
    // With 1024 sources between asks, the first ask comes at index 1023 and the next at 2047, so a
    // loop over fewer than 1024 sources runs to its end without asking.
    return index % sourcesBetweenAsks == sourcesBetweenAsks - 1 && SqliteConnection::waitsAreGivenUp();
}

// Reads of many keys: a range scan when the keys are dense, else chunks of IN lists. The callback gets
// each row of the statement.
template <class Callback>
VoidResult readByKeys(SqliteConnection& connection, const QByteArray& selectPrefix,
                      const QByteArray& keyColumn, std::vector<qint64> keys, const Callback& callback) {
    // Past this point front() and back() are read, which need at least one key.
    if (keys.empty())
        return {};
    // The order is needed three times below: unique() drops only neighbouring duplicates, front()
    // and back() must be the smallest and largest key, and the range scan looks keys up by binary
    // search. Lists that come in sorted, as those of readRows do, skip the sort.
    if (!std::is_sorted(keys.begin(), keys.end()))
        std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    const qint64 span = keys.back() - keys.front() + 1;
    // Dense means more than 64 keys that fill at least a quarter of their span. 65 keys between 1
    // and 260 give 65 * 4 = 260 >= 260 and are scanned as a range; stretched to 261 they go
    // through IN lists. The scan then steps over at most about three unwanted keys for each wanted
    // one where the key column is unique.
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
            // Column 0 has to be the key column, so each select prefix handed in must name it
            // first. Rows inside the range whose key was not asked for are dropped here.
            const qint64 key = statement->int64(0);
            if (std::binary_search(keys.begin(), keys.end(), key))
                callback(*statement);
        }
    }
    QByteArray list = "?";
    for (size_t i = 1; i < inListChunk; ++i)
        list += ",?";
    const QByteArray sql = selectPrefix + " WHERE " + keyColumn + " IN (" + list + ")";
    // 600 keys run as three statements: 256, 256, and a last one with 88 keys whose remaining 168
    // places hold the last key again. A row matches an IN list once however often its key stands
    // in it, so the callback gets no row twice.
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
            // No ORDER BY is given, so rows may come in any order and a key can have many of them,
            // as in a join table. The callbacks therefore place each row by its key and not by its
            // position.
            callback(*statement);
        }
    }
    return {};
}

} // namespace

ContextRowLoader::ContextRowLoader(ManagedObjectContext& context) : m_context(context) {}

// Needs the context to have a coordinator; prefetch turns back before this call when there is
// none.
const ObjectModel& ContextRowLoader::model() const {
    return m_context.m_coordinator->managedObjectModel();
}

// Copies the current row into the object without turning it into attribute values; decodeRawRow
// does that later. The copy is needed because SQLite's pointers to text and blobs stop being valid
// once the statement steps on. Two passes are made: the first adds up the size, the second writes
// into a buffer of exactly that size, so both must judge every column alike.
void ContextRowLoader::decodeRow(ManagedObject* object, const SqliteStatement& row) {
    // The row as read, in one buffer: [type][value] per column (1 integer, 2 real, 3 text, 4 blob, 0 NULL).
    const EntityDescription& entity = *object->m_entity;
    const int columns = int(entity.attributes().size() + entity.foreignKeys().size());
    sqlite3_stmt* statement = row.handle();
    // Entities have at most 64 attributes and 32 to-one keys (the dirty masks).
    std::array<int, 96> types{};
    // Column 0 is the key, which the object already has, so the passes start at 1. An integer or
    // real takes 1 + 8 = 9 bytes, NULL takes its type byte alone, and text or a blob takes 1 + 4 +
    // its length: the text "abc" takes 8.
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
            // Copied bytewise because a value follows a one-byte type and so seldom lies at an
            // aligned address.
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
            // The pointer is asked for before the length: sqlite3_column_text may convert the
            // value, and sqlite3_column_bytes then gives the length of the converted form.
            const void* data = text ? static_cast<const void*>(sqlite3_column_text(statement, column))
                                    : sqlite3_column_blob(statement, column);
            const auto length = quint32(sqlite3_column_bytes(statement, column));
            std::memcpy(at, &length, sizeof length);
            at += sizeof length;
            // SQLite answers a null pointer for an empty blob, which must not reach memcpy even
            // with a length of zero.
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
    // The whole row replaces single columns read earlier by fireColumnFault, so those are dropped.
    // From here m_loaded means that the row is held, not that it has been decoded.
    object->m_rawRow = std::move(raw);
    object->m_partialValues.clear();
    object->m_loaded = true;
}

// Reads the whole rows of objects of one entity and marks as gone those the store no longer has.
// The vector is taken by value since readRows filters and reorders it; afterwards its positions
// agree with those of `found`, which is sized only once that order is settled. When the read fails
// no object is marked gone, because a missing row then proves nothing.
VoidResult ContextRowLoader::loadRows(const EntityDescription& entity, std::vector<ManagedObject*> objects) {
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
        if (!found[i] && objects[i]->m_context == &m_context)
            m_context.markGone(objects[i]); // deleted by another connection
    return {};
}

// Picks the objects to read along with `object`: members of its fetch group that are alive, still
// belong to that group and this context, are stored and not deleted, and pass `needs`. The result
// holds raw pointers, so the caller must keep `held` until the read is over. The object itself
// comes first and is not tested; without a group it is the whole batch.
std::vector<ManagedObject*> ContextRowLoader::batchAround(ManagedObject* object,
                                                          const std::function<bool(ManagedObject*)>& needs,
                                                          std::vector<ManagedObjectPtr>& held) const {
    std::vector<ManagedObject*> batch{object};
    const auto& group = object->m_group;
    if (!group)
        return batch;
    const size_t size = group->members.size();
    const size_t start = std::min<size_t>(object->m_groupIndex, size);
    auto consider = [&](size_t i) {
        ManagedObjectPtr member = group->members[i].lock();
        if (!member || member.get() == object || member->m_group != group ||
            member->m_context != &m_context || member->m_inserted || member->m_gone || member->m_deleted)
            return;
        if (needs(member.get())) {
            batch.push_back(member.get());
            held.push_back(std::move(member)); // the identity map does not keep it alive
        }
    };
    // Members after the object come first, as a list is mostly read onward, then the ones before
    // it. In a group of 5000 with the object at 4000, the batch takes 4000 to 4999 and then 0 to
    // 1047, which makes 2048 if all of them qualify. Members that fail the test do not use up the
    // limit.
    for (size_t i = start; i < size && batch.size() < batchLimit; ++i)
        consider(i);
    for (size_t i = 0; i < start && batch.size() < batchLimit; ++i)
        consider(i);
    return batch;
}

// Reads the whole row of a fault together with those of its group. Inserted objects have no row to
// read. After a failure only the object asked for is marked loaded; the others of the batch stay
// faults and try again when they are touched.
void ContextRowLoader::fireFault(ManagedObject* object) {
    if (object->m_loaded || object->m_inserted || object->m_context != &m_context)
        return;
    std::vector<ManagedObjectPtr> held;
    auto batch = batchAround(
        object, [](ManagedObject* member) { return !member->m_loaded; }, held);
    if (!loadRows(*object->m_entity, std::move(batch)))
        object->m_loaded = true; // a failing store leaves the values empty rather than retrying forever
}

// Reads one attribute of a fault and leaves it a fault, which spares the other columns when a list
// shows a single value. Values gather in m_partialValues until decodeRow replaces them with the
// row. If the read fails nothing is recorded.
void ContextRowLoader::fireColumnFault(ManagedObject* object, int attribute) {
    if (object->m_loaded || object->m_inserted || object->m_context != &m_context || object->m_key <= 0)
        return;
    std::vector<ManagedObjectPtr> held;
    auto batch = batchAround(
        object,
        [attribute](ManagedObject* member) {
            // Members already holding this column would get a second entry for it, and members at
            // the column limit gather no more. The limit is not applied to the object that was
            // asked for.
            return !member->m_loaded && member->m_key > 0 &&
                   member->m_partialValues.size() < ManagedObject::partialColumnLimit &&
                   !member->partialValue(attribute);
        },
        held);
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
                     // The codes 1 to 4 are the type bytes that decodeRow writes, so a value read
                     // alone and one from a raw row can share a decoder. Arguments that do not
                     // belong to the type are passed as null or zero.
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
                 // NULL is recorded too, as an empty QVariant, which differs from having no entry
                 // for the column.
                 member->m_partialValues.emplace_back(attribute, std::move(value));
             });
}

// Sorts the objects in place and returns their keys in the same order, so that keys[i] is the key
// of objects[i]. Duplicates are removed by pointer, which suffices as long as a record of an
// entity has one object in the context; the objects must therefore be of one entity.
std::vector<qint64> ContextRowLoader::sortedKeys(std::vector<ManagedObject*>& objects) {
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

// Matches stored rows to objects and calls `apply` with the object, its row and its index.
// `columns` must begin with Z_PK. The caller's vector is changed: unsaved objects and duplicates
// go, and the rest is sorted by key. `sorted` is called with the final count before any row
// arrives, and also when nothing is left, so that the caller can size arrays by index. Reads nest:
// prefetch and loadRelationship hold one open around this one.
VoidResult ContextRowLoader::readRows(const EntityDescription& entity, const QByteArray& columns,
                                      std::vector<ManagedObject*>& objects, const RowReader& apply,
                                      const std::function<void(size_t)>& sorted) {
    // Only positive keys stand for stored records; the others have no row to look for.
    std::erase_if(objects, [](ManagedObject* object) { return object->m_key <= 0; });
    const std::vector<qint64> keys = sortedKeys(objects);
    if (sorted)
        sorted(objects.size());
    if (objects.empty())
        return {};
    if (auto begun = m_context.beginRead(); !begun)
        return begun;
    auto read = readByKeys(*m_context.m_connection, "SELECT " + columns + " FROM " + entity.tableName(),
                           "Z_PK", keys, [&](const SqliteStatement& row) {
                               auto at = std::lower_bound(keys.begin(), keys.end(), row.int64(0));
                               if (at == keys.end() || *at != row.int64(0))
                                   return;
                               const size_t index = size_t(at - keys.begin());
                               apply(objects[index], row, index);
                           });
    m_context.endRead();
    return read;
}

// Loads one relationship of the object and of the group members that lack it. If the read fails,
// the object's relationship counts as loaded with the members it has, so that the next access does
// not ask the store again.
void ContextRowLoader::fireRelationshipFault(ManagedObject* object, int relationship) {
    if (object->m_relations[size_t(relationship)].loaded || object->m_context != &m_context)
        return;
    if (object->m_inserted) {
        object->m_relations[size_t(relationship)].loaded = true;
        return;
    }
    std::vector<ManagedObjectPtr> held;
    auto batch = batchAround(
        object,
        [relationship](ManagedObject* member) { return !member->m_relations[size_t(relationship)].loaded; },
        held);
    if (!loadRelationship(*object->m_entity, relationship, std::move(batch)))
        object->m_relations[size_t(relationship)].loaded = true;
}

// Loads one relationship for many sources of the same entity, in one pass. Sources already loaded
// are left out, as reading them again would throw away members changed since. The related objects
// are made through objectFor and may stay faults.
VoidResult ContextRowLoader::loadRelationship(const EntityDescription& entity, int relationshipIndex,
                                              std::vector<ManagedObject*> sources) {
    // Inserted objects have nothing stored to read: their relationship is whatever they were given.
    std::erase_if(sources, [&](ManagedObject* source) {
        auto& relation = source->m_relations[size_t(relationshipIndex)];
        if (source->m_inserted)
            relation.loaded = true;
        return relation.loaded;
    });
    if (sources.empty())
        return {};
    const RelationshipDescription& relationship = entity.relationship(relationshipIndex);
    const EntityDescription& destination = model().entity(relationship.destination);
    // The group of the first source decides for all of them. In a batch from batchAround the
    // sources share one group anyway.
    const auto group = destinationGroup(entity, relationshipIndex, destination, *sources.front());
    if (auto begun = m_context.beginRead(); !begun)
        return begun;
    // With a foreign key the source's own row names its target; in the other forms the keys of the
    // members must be looked up in another table.
    const VoidResult result = relationship.storage == RelationshipDescription::Storage::foreignKey
                                  ? loadToOne(entity, relationshipIndex, destination, group, sources)
                                  : loadToMany(entity, relationshipIndex, destination, group, sources);
    m_context.endRead();
    return result;
}

// Returns the group for objects reached over this relationship, the same one on each call for one
// source group. Batches loaded one after another thus add to a common group, and a fault among
// their targets can be read with the others. A source without a group gets a new one that is not
// kept on the source.
std::shared_ptr<FetchGroup> ContextRowLoader::destinationGroup(const EntityDescription& entity,
                                                               int relationshipIndex,
                                                               const EntityDescription& destination,
                                                               const ManagedObject& source) {
    // The related objects reached from one group form a group of their own, for their faults.
    const auto& sourceGroup = source.m_group;
    if (!sourceGroup) {
        auto group = std::make_shared<FetchGroup>();
        group->entity = destination.entityIndex();
        return group;
    }
    // One slot per relationship of the entity, made on first use and empty until that relationship
    // is followed.
    if (sourceGroup->destinations.size() <= size_t(relationshipIndex))
        sourceGroup->destinations.resize(entity.relationships().size());
    auto& slot = sourceGroup->destinations[size_t(relationshipIndex)];
    if (!slot) {
        slot = std::make_shared<FetchGroup>();
        slot->entity = destination.entityIndex();
    }
    return slot;
}

// Resolves the foreign key of each source to an object. The key comes from a narrow read for
// faults and from the kept row for loaded sources; the target's row is not read here. When the
// program is ending the loop stops, and the sources not reached stay unloaded.
VoidResult ContextRowLoader::loadToOne(const EntityDescription& entity, int relationshipIndex,
                                       const EntityDescription& destination,
                                       const std::shared_ptr<FetchGroup>& group,
                                       const std::vector<ManagedObject*>& sources) {
    const RelationshipDescription& relationship = entity.relationship(relationshipIndex);
    // Of records still faults only the key column is read; they stay faults.
    std::vector<ManagedObject*> unread;
    for (ManagedObject* source : sources)
        if (!source->m_loaded && source->m_key > 0)
            unread.push_back(source);
    auto read = readRows(entity, "Z_PK, " + EntityDescription::quoted(relationship.name), unread,
                         [&](ManagedObject* source, const SqliteStatement& row, size_t) {
                             // This context has set the relationship and not yet saved it, so the
                             // stored key is out of date and must not overwrite the new one. The
                             // mask has one bit per relationship index, so index 3 tests the value
                             // 8.
                             if (source->m_dirtyToOne & (1u << relationshipIndex))
                                 return;
                             source->m_relations[size_t(relationshipIndex)].foreignKey =
                                 row.isNull(1) ? 0 : row.int64(1);
                         });
    if (!read)
        return read;
    for (size_t index = 0; index < sources.size(); ++index) {
        if (givenUpAt(index))
            return fail(SqliteConnection::readGivenUp());
        ManagedObject* source = sources[index];
        if (!source->m_rawRow.isEmpty())
            source->decodeRawRow(); // the key column is in the row
        auto& relation = source->m_relations[size_t(relationshipIndex)];
        if (relation.loaded || source->m_context != &m_context)
            continue;
        relation.members.clear();
        // A key of 0 means no target, which is also what NULL was read as above. A target deleted
        // in this context or gone from the store is left out, so the relationship then reads as
        // empty.
        if (relation.foreignKey != 0) {
            ManagedObjectPtr target = m_context.objectFor(destination, relation.foreignKey, group);
            if (!target->m_deleted && !target->m_gone)
                relation.members.push_back(std::move(target));
        }
        relation.loaded = true;
    }
    return {};
}

// Reads the member keys of all sources first, then builds each source's member list from them. A
// source without rows still becomes loaded, with no stored members.
VoidResult ContextRowLoader::loadToMany(const EntityDescription& entity, int relationshipIndex,
                                        const EntityDescription& destination,
                                        const std::shared_ptr<FetchGroup>& group,
                                        const std::vector<ManagedObject*>& sources) {
    // Source key to the keys of its members: the rows (7, 3), (7, 5) and (9, 3) give 7 two members
    // and 9 one.
    std::unordered_map<qint64, std::vector<qint64>> related;
    std::vector<qint64> keys;
    keys.reserve(sources.size());
    for (ManagedObject* source : sources)
        keys.push_back(source->m_key);
    const RelatedKeys query = relatedKeys(entity.relationship(relationshipIndex), destination, true);
    auto read =
        readByKeys(*m_context.m_connection, query.select, query.keyColumn, keys,
                   [&](const SqliteStatement& row) { related[row.int64(0)].push_back(row.int64(1)); });
    if (!read)
        return read;
    for (size_t index = 0; index < sources.size(); ++index) {
        if (givenUpAt(index))
            return fail(SqliteConnection::readGivenUp());
        ManagedObject* source = sources[index];
        auto& relation = source->m_relations[size_t(relationshipIndex)];
        relation.members.clear();
        if (auto found = related.find(source->m_key); found != related.end()) {
            // Gives the stored members a steady order by key, as the rows arrive in none; objects
            // added in the context follow at the end.
            std::sort(found->second.begin(), found->second.end());
            for (qint64 key : found->second) {
                ManagedObjectPtr member = m_context.objectFor(destination, key, group);
                if (!member->m_deleted && !member->m_gone)
                    relation.members.push_back(std::move(member));
            }
        }
        // What this context changed before the relationship was loaded goes on top of what is stored.
        for (const auto& removed : relation.pendingRemoves)
            std::erase(relation.members, removed);
        // With stored members 3, 5 and 8, a pending removal of 5 and pending additions of 8 and
        // 12, the list becomes 3, 8, 12: the search keeps 8 from standing there twice.
        for (const auto& added : relation.pendingAdds)
            if (std::find(relation.members.begin(), relation.members.end(), added) == relation.members.end())
                relation.members.push_back(added);
        // The pending changes are now part of the members. They are cleared together with setting
        // `loaded`, since from then on the member list alone holds the relationship's state.
        relation.pendingAdds.clear();
        relation.pendingRemoves.clear();
        relation.loaded = true;
    }
    return {};
}

// Builds the SELECT that finds related records from the source's side, without its WHERE, which
// readByKeys adds on `keyColumn`. Column 0 is the source's key and, with `withMembers`, column 1
// the member's. For a join table with joinSource set that is "SELECT src, dst FROM" the table, and
// the two columns swap when it is not set. In the other form the destination's inverse
// relationship names the column.
ContextRowLoader::RelatedKeys ContextRowLoader::relatedKeys(const RelationshipDescription& relationship,
                                                            const EntityDescription& destination,
                                                            bool withMembers) {
    // A join table holds both keys; otherwise the destination's rows hold the source's key.
    RelatedKeys query;
    if (relationship.storage == RelationshipDescription::Storage::joinTable) {
        query.keyColumn = relationship.joinSource ? "src" : "dst";
        const QByteArray other = relationship.joinSource ? "dst" : "src";
        query.select = "SELECT " + query.keyColumn + (withMembers ? ", " + other : QByteArray()) + " FROM " +
                       relationship.joinTable;
    } else {
        query.keyColumn = EntityDescription::quoted(destination.relationship(relationship.inverse).name);
        query.select = "SELECT " + query.keyColumn + (withMembers ? QByteArray(", Z_PK") : QByteArray()) +
                       " FROM " + destination.tableName();
    }
    return query;
}

// Counts stored related records by tallying rows per source key, without making objects of them.
// Only cachedCount is written, so the relationship itself stays unloaded. Pending changes of the
// context are not included; relationshipCount deals with those.
VoidResult ContextRowLoader::loadCounts(const EntityDescription& entity, int relationshipIndex,
                                        std::vector<ManagedObject*> sources) {
    const RelationshipDescription& relationship = entity.relationship(relationshipIndex);
    const EntityDescription& destination = model().entity(relationship.destination);
    std::vector<qint64> keys;
    for (ManagedObject* source : sources)
        if (source->m_key > 0)
            keys.push_back(source->m_key);
    const RelatedKeys query = relatedKeys(relationship, destination, false);
    if (auto begun = m_context.beginRead(); !begun)
        return begun;
    std::unordered_map<qint64, qsizetype> counts;
    auto result = readByKeys(*m_context.m_connection, query.select, query.keyColumn, keys,
                             [&](const SqliteStatement& row) { ++counts[row.int64(0)]; });
    m_context.endRead();
    if (!result)
        return result;
    // A source that had no rows gets 0, which counts as known, unlike the negative value that
    // stands for not counted yet. After a failed read this point is not reached and the old values
    // remain.
    for (ManagedObject* source : sources) {
        auto found = counts.find(source->m_key);
        source->m_relations[size_t(relationshipIndex)].cachedCount =
            found == counts.end() ? 0 : found->second;
    }
    return {};
}

// Answers how many related objects there are at the least cost: from the members if they are
// loaded, else from a kept count, else by counting rows for the whole batch. Only pending changes
// that a plain sum cannot express make it load the relationship.
qsizetype ContextRowLoader::relationshipCount(ManagedObject* object, int relationship) {
    auto& relation = object->m_relations[size_t(relationship)];
    if (!object->m_entity->relationship(relationship).toMany)
        return currentToOne(object, relationship) ? 1 : 0;
    if (relation.loaded || object->m_inserted || object->m_context != &m_context)
        return qsizetype(relation.members.size());
    if (!relation.pendingAdds.empty() || !relation.pendingRemoves.empty()) {
        // Only new records added (none of them stored, so none among the stored members) and nothing deleted
        // in the context: the stored count and the new ones, without making an object of every stored member
        // (a new book in a category of thousands did that for the category's books).
        const bool onlyNewAdded =
            relation.pendingRemoves.empty() && m_context.m_changes->deleted().empty() &&
            std::all_of(relation.pendingAdds.begin(), relation.pendingAdds.end(),
                        [](const ManagedObjectPtr& added) { return added->m_inserted && !added->m_deleted; });
        // With 5000 stored members and 2 new ones the answer is 5002 from a count alone. A
        // removal, a deletion in the context or an added object that is already stored could
        // overlap the stored members, so then the full load below settles it, as it also does when
        // counting fails.
        if (onlyNewAdded && loadCounts(*object->m_entity, relationship, {object})) {
            const qsizetype stored = relation.cachedCount;
            relation.cachedCount = -1; // the count kept is that of the stored members alone
            if (stored >= 0)
                return stored + qsizetype(relation.pendingAdds.size());
        }
        fireRelationshipFault(object, relationship);
        return qsizetype(relation.members.size());
    }
    if (relation.cachedCount >= 0)
        return relation.cachedCount;
    std::vector<ManagedObjectPtr> held;
    auto batch = batchAround(
        object,
        [relationship](ManagedObject* member) {
            // Members with pending changes are left out of the batch, because a kept count would
            // not tell the whole of their relationship.
            const auto& state = member->m_relations[size_t(relationship)];
            return !state.loaded && state.cachedCount < 0 && state.pendingAdds.empty() &&
                   state.pendingRemoves.empty();
        },
        held);
    // On failure cachedCount stays negative, so a later call counts again.
    if (!loadCounts(*object->m_entity, relationship, std::move(batch)))
        return 0;
    return std::max<qsizetype>(relation.cachedCount, 0);
}

// Returns the target of a to-one relationship, or null when there is none. An object of another
// context is answered from the members it already has, with no read.
ManagedObjectPtr ContextRowLoader::currentToOne(ManagedObject* object, int relationship) {
    auto& relation = object->m_relations[size_t(relationship)];
    if (!relation.loaded && object->m_context == &m_context) {
        // A kept row holds the key column; of a fault only that column is read (with its batch).
        if (object->m_loaded)
            object->ensureLoaded();
        if (!relation.loaded)
            fireRelationshipFault(object, relationship);
    }
    return relation.members.empty() ? nullptr : relation.members.front();
}

// Loads the given objects' rows, then follows each dotted path and loads every relationship and
// its targets' rows on the way. For "a.b" the first level is the objects themselves and the second
// is what their `a` leads to. One read is held open over all of it, so each way out after
// beginRead has to call endRead. The first failure ends the work; what was loaded before it stays
// loaded.
VoidResult ContextRowLoader::prefetch(const std::vector<ManagedObjectPtr>& objects,
                                      const QStringList& relationshipKeyPaths) {
    if (objects.empty() || !m_context.m_coordinator)
        return {};
    if (auto begun = m_context.beginRead(); !begun)
        return begun;
    VoidResult result;
    // The objects' own rows first, in one read per entity.
    std::unordered_map<int, std::vector<ManagedObject*>> faults;
    for (const auto& object : objects)
        if (object && object->m_context == &m_context && !object->m_loaded && !object->m_inserted)
            faults[object->m_entity->entityIndex()].push_back(object.get());
    for (auto& [entityIndex, members] : faults) {
        result = loadRows(model().entity(entityIndex), std::move(members));
        if (!result) {
            m_context.endRead();
            return result;
        }
    }
    for (const QString& path : relationshipKeyPaths) {
        // Each path starts again from the given objects. Steps it shares with an earlier path find
        // their relationships loaded and read nothing again. The shared pointers in `level` keep
        // the objects alive while the maps below hold raw ones.
        std::vector<ManagedObjectPtr> level = objects;
        for (const QString& key : path.split(QLatin1Char('.'))) {
            std::unordered_map<int, std::vector<ManagedObject*>> byEntity;
            for (const auto& object : level)
                if (object && object->m_context == &m_context)
                    byEntity[object->m_entity->entityIndex()].push_back(object.get());
            std::vector<ManagedObjectPtr> next;
            for (auto& [entityIndex, members] : byEntity) {
                const EntityDescription& entity = model().entity(entityIndex);
                const int relationship = entity.relationshipIndex(key);
                // The name is looked up in the entity of each object reached, and one entity that
                // lacks it fails the whole prefetch.
                if (relationship < 0) {
                    m_context.endRead();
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
                        // Objects that already have a group keep it. For the others m_groupIndex
                        // must equal the position they are pushed to, as batchAround starts from
                        // it.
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
                // Many members can share one target, for instance a hundred records with the same
                // parent. Sorting by address brings equal pointers together so that each target is
                // read once.
                if (!destinations.empty()) {
                    std::sort(destinations.begin(), destinations.end());
                    destinations.erase(std::unique(destinations.begin(), destinations.end()),
                                       destinations.end());
                    const EntityDescription& destination =
                        model().entity(entity.relationship(relationship).destination);
                    result = loadRows(destination, destinations);
                    if (!result)
                        break;
                }
                // Gathered only after the loads, when the relationships are filled. Targets that
                // were loaded before are taken along too, since the next key of the path has to be
                // followed from them as well.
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
    m_context.endRead();
    return result;
}

} // namespace platform
