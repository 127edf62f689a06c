#pragma once
// The unit of work of a context: the objects it inserted, changed and deleted, the links of join tables
// it added or removed, and the undo log behind savepoints (UndoPoint). Changing one side of a relationship
// changes the inverse side with it. Part of ManagedObjectContext, on its queue.

#include "platform/store/ManagedObject.h"

#include <QVariant>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace platform {

class ManagedObjectContext;
class ObjectModel;

class ContextChangeTracker {
public:
    // A link of a join table, by the relationship that owns the table and its two objects.
    struct LinkKey {
        const void* table;
        ManagedObject* source;
        ManagedObject* destination;
        auto operator<=>(const LinkKey&) const = default;
    };
    struct LinkChange {
        bool add = true;
        ManagedObjectPtr source;
        ManagedObjectPtr destination;
    };
    using Links = std::map<LinkKey, LinkChange>;

    explicit ContextChangeTracker(ManagedObjectContext& context);
    ~ContextChangeTracker();

    // A key for a new object until the store gives it one.
    qint64 nextTemporaryKey() { return m_nextTemporaryKey--; }
    void didInsert(const ManagedObjectPtr& object);
    void setValue(ManagedObject* object, int attribute, const QVariant& value);
    void link(ManagedObject* source, int relationship, const ManagedObjectPtr& destination, bool add,
              bool log);
    void setToOne(ManagedObject* source, int relationship, const ManagedObjectPtr& destination, bool log);
    // Marks the object deleted and takes it out of every relationship.
    void deleteObject(const ManagedObjectPtr& object);

    bool hasChanges() const;
    // A savepoint: rollbackToMark undoes every change made after changeMark.
    size_t changeMark();
    void rollbackToMark(size_t mark);
    // Counts the times the undo log was emptied (saves, rollbacks), so that undo points set before know.
    std::uint64_t undoGeneration() const { return m_undoGeneration; }
    // Throws away every unsaved change.
    void rollback();

    // What a save writes.
    const std::vector<ManagedObjectPtr>& inserted() const { return m_inserted; }
    const std::vector<ManagedObjectPtr>& updated() const { return m_updated; }
    const std::vector<ManagedObjectPtr>& deleted() const { return m_deleted; }
    const Links& links() const { return m_links; }
    // The former destinations of changed to-one relationships: their inverse lists lost a member.
    std::vector<ManagedObject*> replacedToOneTargets() const;
    // After a save: the objects are plain saved objects and the unit of work is empty.
    void didSave();
    // The object is gone from the store: nothing of it is written.
    void forget(const ManagedObjectPtr& object);
    // Drops the whole unit of work without undoing it (the context lets go of every object).
    void clear();

private:
    struct UndoEntry;

    const ObjectModel& model() const;
    void memberAdd(ManagedObject* object, int relationship, const ManagedObjectPtr& member);
    void memberRemove(ManagedObject* object, int relationship, const ManagedObjectPtr& member);
    void recordLink(const RelationshipDescription& description, ManagedObject* source,
                    ManagedObject* destination, bool add, UndoEntry* undo);
    void undo(UndoEntry& entry);
    bool shouldLog(const ManagedObject* object) const;

    ManagedObjectContext& m_context;
    std::vector<ManagedObjectPtr> m_inserted;
    std::vector<ManagedObjectPtr> m_deleted;
    std::vector<ManagedObjectPtr> m_updated;
    std::vector<UndoEntry> m_undo;
    size_t m_latestMark = 0;
    std::uint64_t m_undoGeneration = 0;
    Links m_links;
    qint64 m_nextTemporaryKey = -1;
};

} // namespace platform
