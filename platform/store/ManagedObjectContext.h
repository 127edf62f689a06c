#pragma once
// A context: a serial queue with its own connection to the store, an identity map (one object per stored
// record), a row cache that the store's persistent history keeps current, and a unit of work (inserted,
// updated and deleted objects and changed links) that save() writes in one transaction. Every operation
// but perform/performAndWait must run on the context's queue.

#include "platform/core/Error.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/store/FetchRequest.h"
#include "platform/store/HistoryToken.h"
#include "platform/store/ManagedObject.h"
#include "platform/store/SqliteTransaction.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>
#include <vector>

namespace platform {

class PersistentStoreCoordinator;
class SqliteConnection;
class SqliteStatement;
struct HistoryChange;

class ManagedObjectContext : public std::enable_shared_from_this<ManagedObjectContext> {
public:
    enum class ConcurrencyType { privateQueue, mainQueue };
    // Conflicts are resolved property by property: only changed properties are written, so two writers
    // of different properties (or records) never undo each other.
    enum class MergePolicy { mergeByPropertyStoreTrump, mergeByPropertyObjectTrump };

    explicit ManagedObjectContext(ConcurrencyType type = ConcurrencyType::privateQueue);
    ~ManagedObjectContext();
    ManagedObjectContext(const ManagedObjectContext&) = delete;
    ManagedObjectContext& operator=(const ManagedObjectContext&) = delete;

    void setPersistentStoreCoordinator(std::shared_ptr<PersistentStoreCoordinator> coordinator);
    std::shared_ptr<PersistentStoreCoordinator> persistentStoreCoordinator() const { return m_coordinator; }
    void setMergePolicy(MergePolicy policy) { m_mergePolicy = policy; }
    MergePolicy mergePolicy() const { return m_mergePolicy; }
    // Contexts always take in what other connections saved, through the history, before they read.
    void setAutomaticallyMergesChangesFromParent(bool merges) { m_automaticallyMerges = merges; }
    bool automaticallyMergesChangesFromParent() const { return m_automaticallyMerges; }
    // 0: every read checks the store for newer data; -1: cached values are used for as long as the
    // history shows them unchanged.
    void setStalenessInterval(double seconds) { m_stalenessInterval = seconds; }
    double stalenessInterval() const { return m_stalenessInterval; }
    // Written into the history with every transaction this context saves.
    void setTransactionAuthor(const QString& author) { m_transactionAuthor = author; }
    QString transactionAuthor() const { return m_transactionAuthor; }

    DispatchQueue queue() const { return m_queue; }
    void perform(std::function<void()> block);
    // Runs the block on the queue and waits; runs it at once when called on the queue.
    void performAndWait(const std::function<void()>& block);

    // --- On the context's queue.

    // The entity of that name in the store's model; null when the model has none.
    const EntityDescription* entityDescription(const QString& name) const;
    ManagedObjectPtr insertNewObject(const EntityDescription& entity);
    Result<std::vector<ManagedObjectPtr>> fetch(const FetchRequest& request);
    Result<qsizetype> count(const FetchRequest& request);
    // The object of a stored record (read from the store when not registered).
    Result<ManagedObjectPtr> existingObject(const ObjectID& id);
    // The saved records of the entity whose value of the attribute another saved record has too, found
    // with one query over the attribute's index (duplicate detection without reading every record).
    Result<std::vector<ObjectID>> objectIDsSharingValue(const QString& entityName,
                                                        const QString& attributeName);
    // Marks the object deleted and takes it out of every relationship; the store changes at save.
    void deleteObject(const ManagedObjectPtr& object);

    bool hasChanges() const;
    // Writes every change in one transaction. On failure nothing is written and the changes stay.
    VoidResult save();
    // Throws away every unsaved change. (An UndoPoint throws away the changes made after it.)
    void rollback();

    // Brings every registered object up to date with the store (what changed is read again on access).
    void refreshAllObjects();
    // Drops every registered object and every unsaved change.
    void reset();
    // Deletes every record of the entity in the store at once, without loading them, with their links.
    // Returns the number of records deleted. The context itself is not changed (callers reset it).
    Result<qsizetype> executeBatchDelete(const QString& entityName);
    // Loads the objects that are faults, then their relationships and the related records, in a few
    // batched reads.
    VoidResult prefetch(const std::vector<ManagedObjectPtr>& objects,
                        const QStringList& relationshipKeyPaths);

    // Keeps one read transaction open for many reads (a bulk write's lookups, say), so that each read
    // does not start its own. Saves inside the scope suspend it for their write.
    class ReadScope {
    public:
        explicit ReadScope(ManagedObjectContext& context);
        ~ReadScope();
        ReadScope(const ReadScope&) = delete;
        ReadScope& operator=(const ReadScope&) = delete;

    private:
        ManagedObjectContext& m_context;
        bool m_active = false;
    };

    // The newest transaction of the store that this context has taken in.
    std::optional<HistoryToken> historyToken() const;
    size_t registeredObjectCount() const;

private:
    friend class ManagedObject;
    friend class UndoPoint;

    struct UndoEntry;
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

    // A savepoint of the unit of work: rollbackToMark undoes every change made after changeMark.
    size_t changeMark();
    void rollbackToMark(size_t mark);

    // Store access.
    VoidResult ensureConnection();
    VoidResult beginRead();
    void endRead();
    VoidResult catchUpHistory();
    void applyHistory(const std::vector<HistoryChange>& changes);
    void invalidate(ManagedObject* object);
    void invalidateAll();
    void markGone(ManagedObject* object);

    // Objects.
    ManagedObjectPtr registeredObject(int entity, qint64 key) const;
    ManagedObjectPtr objectFor(const EntityDescription& entity, qint64 key,
                               const std::shared_ptr<FetchGroup>& group);
    void decodeRow(ManagedObject* object, const SqliteStatement& row);
    VoidResult loadRows(const EntityDescription& entity, std::vector<ManagedObject*> objects);
    using RowReader = std::function<void(ManagedObject*, const SqliteStatement&, size_t index)>;
    // Reads the columns (a SELECT list starting with Z_PK) of the objects' rows. The objects are sorted by
    // key first (without repeats or unsaved records; `sorted` learns their number); `apply` gets each
    // object whose row exists, with the row and the object's index.
    VoidResult readRows(const EntityDescription& entity, const QByteArray& columns,
                        std::vector<ManagedObject*>& objects, const RowReader& apply,
                        const std::function<void(size_t)>& sorted = {});
    // Sorts the objects by key, drops repeats, and answers the keys in that order.
    static std::vector<qint64> sortedKeys(std::vector<ManagedObject*>& objects);
    VoidResult loadRelationship(const EntityDescription& entity, int relationship,
                                std::vector<ManagedObject*> sources);
    VoidResult loadCounts(const EntityDescription& entity, int relationship,
                          std::vector<ManagedObject*> sources);
    std::vector<ManagedObject*> batchAround(ManagedObject* object,
                                            const std::function<bool(ManagedObject*)>& needs) const;
    void fireFault(ManagedObject* object);
    // Reads one attribute for the object and the faults fetched with it, leaving them faults.
    void fireColumnFault(ManagedObject* object, int attribute);
    void fireRelationshipFault(ManagedObject* object, int relationship);
    qsizetype relationshipCount(ManagedObject* object, int relationship);
    ManagedObjectPtr currentToOne(ManagedObject* object, int relationship);

    // Changes.
    void setValue(ManagedObject* object, int attribute, const QVariant& value);
    void link(ManagedObject* source, int relationship, const ManagedObjectPtr& destination, bool add,
              bool log);
    void setToOne(ManagedObject* source, int relationship, const ManagedObjectPtr& destination, bool log);
    void memberAdd(ManagedObject* object, int relationship, const ManagedObjectPtr& member);
    void memberRemove(ManagedObject* object, int relationship, const ManagedObjectPtr& member);
    void recordLink(const RelationshipDescription& description, ManagedObject* source,
                    ManagedObject* destination, bool add, UndoEntry* undo);
    void undo(UndoEntry& entry);
    bool shouldLog(const ManagedObject* object) const;
    void detach(ManagedObject* object);

    // Saving.
    VoidResult writeChanges(std::vector<HistoryChange>& history,
                            std::vector<std::pair<ManagedObject*, qint64>>& assigned);
    VoidResult bindAttribute(SqliteStatement& statement, int index, const AttributeDescription& attribute,
                             const QVariant& value);
    Result<qint64> appendHistory(const std::vector<HistoryChange>& history);

    ConcurrencyType m_type;
    DispatchQueue m_queue;
    std::shared_ptr<PersistentStoreCoordinator> m_coordinator;
    std::unique_ptr<SqliteConnection> m_connection;
    MergePolicy m_mergePolicy = MergePolicy::mergeByPropertyStoreTrump;
    bool m_automaticallyMerges = false;
    double m_stalenessInterval = -1;
    QString m_transactionAuthor;

    std::vector<std::unordered_map<qint64, ManagedObjectPtr>> m_registered;
    std::vector<ManagedObjectPtr> m_inserted;
    std::vector<ManagedObjectPtr> m_deleted;
    std::vector<ManagedObjectPtr> m_updated;
    std::vector<UndoEntry> m_undo;
    size_t m_latestMark = 0;
    // Counts the times the undo log was emptied (saves, rollbacks), so that undo points set before know.
    std::uint64_t m_undoGeneration = 0;
    std::map<LinkKey, LinkChange> m_links;
    qint64 m_nextTemporaryKey = -1;

    int m_readDepth = 0;
    SqliteTransaction m_read;
    bool m_historyKnown = false;
    qint64 m_lastSeenToken = 0;
    std::set<qint64> m_ownTokens;
};

} // namespace platform
