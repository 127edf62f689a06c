/*
 * Keeps the unit of work of one ManagedObjectContext: which objects were inserted, changed or
 * deleted, which join table links changed, and a log for taking the changes back. Edits act on the
 * objects at once and set dirty bits. Foreign key relationships go through setToOne(), join tables
 * through link() and recordLink(), and both use memberAdd() and memberRemove() to keep the
 * opposite side in step. A mark is a position in the log, and rolling back undoes entries from the
 * end down to it. After a save, didSave() empties the lists and the log without undoing anything.
 */
#include "platform/store/ContextChangeTracker.h"

#include "platform/store/ContextRowLoader.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/store/PersistentStoreCoordinator.h"

#include <algorithm>

namespace platform {

// One step of the undo log. The index is an attribute for setValue and a relationship for setToOne
// and link; insert and remove need only the object. The shared pointers keep the objects alive
// until the entry is dropped, even when no list holds them any more.
struct ContextChangeTracker::UndoEntry {
    enum class Kind : quint8 { setValue, setToOne, link, insert, remove };
    Kind kind = Kind::setValue;
    ManagedObjectPtr object;
    int index = -1;
    QVariant oldValue;
    // Whether the dirty bit was already set before this step, so that undoing a second change
    // leaves the first one marked as unsaved.
    bool oldDirty = false;
    bool add = true;
    ManagedObjectPtr target;
    ManagedObjectPtr oldTarget;
    // Tells whether m_links had an entry for the same pair before this step; without one, undoing
    // erases the entry instead of restoring previousLink.
    bool hadPreviousLink = false;
    LinkChange previousLink;
};

namespace {

// Treats invalid and null values as the same absence. Otherwise the types must match too, because
// QVariant can find numbers of different types equal: an int 1 and a double 1.0 count as different
// here, so replacing one by the other is a change.
bool sameValue(const QVariant& a, const QVariant& b) {
    const bool aAbsent = !a.isValid() || a.isNull();
    const bool bAbsent = !b.isValid() || b.isNull();
    if (aAbsent || bAbsent)
        return aAbsent == bAbsent;
    return a.metaType() == b.metaType() && a == b;
}

} // namespace

ContextChangeTracker::ContextChangeTracker(ManagedObjectContext& context) : m_context(context) {}

// Defined here because destroying the log needs the complete UndoEntry, which the header only
// declares.
ContextChangeTracker::~ContextChangeTracker() = default;

const ObjectModel& ContextChangeTracker::model() const {
    return m_context.m_coordinator->managedObjectModel();
}

// An object inserted at log position 3 with the newest mark at 3 needs no entries, since rolling
// back to 3 removes the object. Once a mark is taken at 4, a rollback to 4 keeps the object, so
// its later value changes must be logged.
bool ContextChangeTracker::shouldLog(const ManagedObject* object) const {
    // Changes to an object inserted after the newest savepoint vanish with the insertion itself.
    return !(object->m_inserted && object->m_insertPosition >= m_latestMark);
}

// Loads the object first, so that the comparison and the logged old value use its real content.
// The attribute index must lie between 0 and 63, as it selects a bit in a 64-bit mask.
void ContextChangeTracker::setValue(ManagedObject* object, int attribute, const QVariant& value) {
    if (object->m_context != &m_context)
        return;
    object->ensureLoaded();
    if (object->m_values.size() < object->m_entity->attributes().size())
        object->m_values.resize(object->m_entity->attributes().size());
    QVariant& stored = object->m_values[size_t(attribute)];
    const quint64 bit = quint64(1) << attribute;
    // Only a clean attribute of a saved object is skipped when the value stays the same. A dirty
    // one goes on, even if the new value equals the current one.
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
    // Inserted objects stay out of the updated list, as m_inserted already covers them. The flag
    // keeps an object from being listed twice without a search.
    if (!object->m_inserted && !object->m_inUpdatedList) {
        object->m_inUpdatedList = true;
        m_updated.push_back(object->shared_from_this());
    }
}

// Changes one side of a relationship in memory and writes no log entry; the caller handles the
// other side and the log. A loaded or newly inserted object has its full member list, which is
// edited directly. Otherwise the change waits in the pending lists, so that a long list need not
// be read just to add one member.
void ContextChangeTracker::memberAdd(ManagedObject* object, int relationship,
                                     const ManagedObjectPtr& member) {
    auto& relation = object->m_relations[size_t(relationship)];
    relation.cachedCount = -1;
    relation.modified = true;
    if (relation.loaded || object->m_inserted) {
        if (std::find(relation.members.begin(), relation.members.end(), member) == relation.members.end())
            relation.members.push_back(member);
    } else {
        // An add cancels a waiting remove of the same member: removing and then adding it leaves
        // both pending lists without it.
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

void ContextChangeTracker::memberRemove(ManagedObject* object, int relationship,
                                        const ManagedObjectPtr& member) {
    auto& relation = object->m_relations[size_t(relationship)];
    // A count taken before the change no longer holds; -1 marks it as unknown.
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

// Stores the latest state of a join table pair. Both directions must reach the same key, so a call
// from the side that is not joinSource is turned round: B to A is filed as A to B under the
// inverse relationship. The entry it replaces is saved in undo, if given, before it is
// overwritten.
void ContextChangeTracker::recordLink(const RelationshipDescription& description, ManagedObject* source,
                                      ManagedObject* destination, bool add, UndoEntry* undo) {
    const RelationshipDescription* owner = &description;
    ManagedObject* first = source;
    ManagedObject* second = destination;
    if (!description.joinSource) {
        owner = &model().entity(description.destination).relationship(description.inverse);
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

// Adds or removes one pair, whichever side it is called from. The storage decides the route: with
// a foreign key the side that holds the key is changed by setToOne(), which also updates the
// member list opposite; only join tables are handled here. Objects of another context or of the
// wrong entity are ignored.
void ContextChangeTracker::link(ManagedObject* source, int relationship, const ManagedObjectPtr& destination,
                                bool add, bool log) {
    if (source->m_context != &m_context || !destination || destination->m_context != &m_context)
        return;
    const RelationshipDescription& description = source->m_entity->relationship(relationship);
    if (destination->m_entity->entityIndex() != description.destination)
        return;
    switch (description.storage) {
    // Removing clears the key only if it points at this destination. If the source points at X,
    // removing Y must leave X in place.
    case RelationshipDescription::Storage::foreignKey:
        if (add)
            setToOne(source, relationship, destination, log);
        else if (m_context.m_loader->currentToOne(source, relationship) == destination)
            setToOne(source, relationship, nullptr, log);
        return;
    // The key lies on the destination, so the call is turned round and the source becomes the
    // target of the inverse relationship.
    case RelationshipDescription::Storage::inverseForeignKey:
        if (add)
            setToOne(destination.get(), description.inverse, source->shared_from_this(), log);
        else if (m_context.m_loader->currentToOne(destination.get(), description.inverse).get() == source)
            setToOne(destination.get(), description.inverse, nullptr, log);
        return;
    case RelationshipDescription::Storage::joinTable:
        break;
    }
    ManagedObjectPtr self = source->shared_from_this();
    // Filled in even when nothing is logged, because recordLink() writes the previous link state
    // into it.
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

// Replaces the target of a to-one relationship; a null destination clears it. The source leaves
// the old target's member list and joins the new one's before its own side changes. Setting the
// current target again does nothing, so it leaves no log entry and no dirty bit.
void ContextChangeTracker::setToOne(ManagedObject* source, int relationship,
                                    const ManagedObjectPtr& destination, bool log) {
    if (source->m_context != &m_context || (destination && destination->m_context != &m_context))
        return;
    const RelationshipDescription& description = source->m_entity->relationship(relationship);
    if (destination && destination->m_entity->entityIndex() != description.destination)
        return;
    ManagedObjectPtr old = m_context.m_loader->currentToOne(source, relationship);
    if (old == destination)
        return;
    // Keeps the source alive while the old target's list, which may hold a pointer to it, lets it
    // go.
    ManagedObjectPtr self = source->shared_from_this();
    if (old)
        memberRemove(old.get(), description.inverse, self);
    if (destination)
        memberAdd(destination.get(), description.inverse, self);
    // One bit for each relationship in a 32-bit mask, so the index must be below 32.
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
    // Copies the key the target has now; didSave() reads it again from the member after the save.
    relation.foreignKey = destination ? destination->m_key : 0;
    relation.loaded = true;
    source->m_dirtyToOne |= bit;
    if (!source->m_inserted && !source->m_inUpdatedList) {
        source->m_inUpdatedList = true;
        m_updated.push_back(self);
    }
}

// Marks the object as deleted and leaves it registered until didSave(). A fault is loaded first,
// and if that shows the object to be gone, nothing is recorded. The relationship changes are
// logged before the removal, so a rollback first clears the deleted mark and then restores the
// links.
void ContextChangeTracker::deleteObject(const ManagedObjectPtr& object) {
    if (!object || object->m_context != &m_context || object->m_deleted)
        return;
    if (!object->m_loaded && !object->m_inserted) {
        m_context.m_loader->fireFault(object.get());
        if (object->m_gone)
            return;
    }
    // Take the object out of every relationship first, so that no registered object keeps pointing at it.
    const EntityDescription& entity = *object->m_entity;
    for (int r = 0; r < int(entity.relationships().size()); ++r) {
        if (!entity.relationship(r).toMany) {
            if (m_context.m_loader->currentToOne(object.get(), r))
                setToOne(object.get(), r, nullptr, true);
            continue;
        }
        // A copy, because each link() call below changes the member list while the loop runs.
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

// Answers whether a save would have anything to write. An object both inserted and deleted since
// the last save cancels out, so the first two loops each skip it.
bool ContextChangeTracker::hasChanges() const {
    for (const auto& object : m_inserted)
        if (!object->m_deleted)
            return true;
    for (const auto& object : m_deleted)
        if (!object->m_inserted)
            return true;
    // Being listed is not enough: an object may be here only because a to-many list changed or
    // because its changes were undone. Set dirty bits decide.
    for (const auto& object : m_updated)
        if (!object->m_deleted && !object->m_inserted && !object->m_gone &&
            (object->m_dirtyAttributes || object->m_dirtyToOne))
            return true;
    // A link counts unless one of its ends was inserted and deleted without a save, since such an
    // object never reaches the store.
    for (const auto& [key, change] : m_links) {
        const bool firstNever = change.source->m_inserted && change.source->m_deleted;
        const bool secondNever = change.destination->m_inserted && change.destination->m_deleted;
        if (!firstNever && !secondNever)
            return true;
    }
    return false;
}

// Returns the current log length as the mark. The highest mark is kept for shouldLog(), and an
// earlier rollback does not lower it, which at worst logs more than needed.
size_t ContextChangeTracker::changeMark() {
    m_latestMark = std::max(m_latestMark, m_undo.size());
    return m_undo.size();
}

// Undoes the newest entry first, because each one assumes the state right after its own step. With
// mark 2 and five entries, positions 4, 3 and 2 are undone and 0 and 1 stay. A mark at or beyond
// the end does nothing.
void ContextChangeTracker::rollbackToMark(size_t mark) {
    while (m_undo.size() > mark) {
        UndoEntry entry = std::move(m_undo.back());
        m_undo.pop_back();
        undo(entry);
    }
}

void ContextChangeTracker::rollback() {
    rollbackToMark(0);
    // A mark is a bare position, so one taken earlier says nothing about entries logged from now
    // on. The generation goes up here, in clear() and in didSave(), but not in rollbackToMark().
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

// Reverses one step by writing fields directly or through memberAdd() and memberRemove(). It must
// not call setValue(), setToOne() or link() with logging on: they would append entries while
// rollbackToMark() is emptying the log.
void ContextChangeTracker::undo(UndoEntry& entry) {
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
        // The old target was looked up when the change was made, so the relationship counts as
        // loaded even if it was not before.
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
        // The key must be formed exactly as in recordLink(), or the entry of the pair would be
        // missed.
        const RelationshipDescription* owner = &description;
        ManagedObject* first = object;
        ManagedObject* second = entry.target.get();
        if (!description.joinSource) {
            owner = &model().entity(description.destination).relationship(description.inverse);
            std::swap(first, second);
        }
        const LinkKey key{owner, first, second};
        if (entry.hadPreviousLink)
            m_links[key] = entry.previousLink;
        else
            m_links.erase(key);
        break;
    }
    // Later entries are undone by now, so the object can leave the context for good. The entry's
    // own pointer keeps it alive through these steps; m_gone tells remaining holders that it no
    // longer exists.
    case UndoEntry::Kind::insert:
        m_context.unregister(object);
        std::erase(m_inserted, entry.object);
        object->m_inserted = false;
        object->m_gone = true;
        m_context.detach(object);
        break;
    case UndoEntry::Kind::remove:
        object->m_deleted = false;
        std::erase(m_deleted, entry.object);
        break;
    }
}

void ContextChangeTracker::didInsert(const ManagedObjectPtr& object) {
    // Taken before the entry is appended, so it equals the position of the insert entry itself,
    // which shouldLog() relies on.
    object->m_insertPosition = m_undo.size();
    m_inserted.push_back(object);
    UndoEntry entry;
    entry.kind = UndoEntry::Kind::insert;
    entry.object = object;
    m_undo.push_back(std::move(entry));
}

void ContextChangeTracker::forget(const ManagedObjectPtr& object) {
    std::erase(m_updated, object);
    std::erase(m_deleted, object);
}

// Collects the former targets from the log, in the order of the changes. An object may appear
// several times, and also when the old target was set again later. The plain pointers are kept
// valid by the log entries, so use them before the log is cleared or rolled back.
std::vector<ManagedObject*> ContextChangeTracker::replacedToOneTargets() const {
    std::vector<ManagedObject*> targets;
    for (const auto& entry : m_undo)
        if (entry.kind == UndoEntry::Kind::setToOne && entry.oldTarget)
            targets.push_back(entry.oldTarget.get());
    return targets;
}

// Drops the unit of work without reversing it: the objects keep their current values and dirty
// bits, unlike after rollback().
void ContextChangeTracker::clear() {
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

void ContextChangeTracker::didSave() {
    // The store now holds the unit of work: the objects become plain saved objects. The to-many
    // relationships of new ones are read again from the store when next asked for: kept, a new book and its
    // new author (each in the other's list) would hold each other, and an import's new authors every book
    // of the import, long after they were used.
    for (const auto& object : m_inserted) {
        object->m_inserted = false;
        object->m_dirtyAttributes = 0;
        object->m_dirtyToOne = 0;
        for (size_t r = 0; r < object->m_relations.size(); ++r) {
            auto& relation = object->m_relations[r];
            relation.modified = false;
            if (object->m_entity->relationship(int(r)).toMany) {
                relation.loaded = false;
                relation.members.clear();
                relation.cachedCount = -1;
            } else {
                // Read again from the member, so that a key the target received after the link was
                // made is taken over.
                relation.foreignKey = relation.members.empty() ? 0 : relation.members.front()->m_key;
            }
        }
    }
    // Loaded member lists of these objects are kept, as they already include the changes. The
    // pending lists are emptied because the store now holds those links; left in place, they would
    // be applied again on top of it.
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
    // Only now do deleted objects leave the context, since until the save a rollback could still
    // bring them back.
    for (const auto& object : m_deleted) {
        m_context.unregister(object.get());
        object->m_gone = true;
        m_context.detach(object.get());
    }
    m_inserted.clear();
    m_updated.clear();
    m_deleted.clear();
    m_links.clear();
    m_undo.clear();
    ++m_undoGeneration;
    m_latestMark = 0;
}

} // namespace platform
