#pragma once
// A context: a serial queue with its own connection to the store, an identity map (one object per stored
// record, kept while something uses it or it was among the last fetched), a row cache that the store's
// persistent history keeps current, and a unit of work (inserted, updated and deleted objects and changed
// links) that save() writes in one transaction. Every operation but perform/performAndWait must run on the
// context's queue. Its parts: ContextQuery (fetches and counts), ContextRowLoader (rows and relationships of
// faults), ContextChangeTracker (the unit of work and its undo log), ContextChangeWriter (the save's writes)
// and ContextDerivedValues (derived columns kept by saves).

#include "platform/core/Error.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/store/FetchRequest.h"
#include "platform/store/HistoryToken.h"
#include "platform/store/ManagedObject.h"
#include "platform/store/SqlQueryBuilder.h"
#include "platform/store/SqliteTransaction.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>
#include <vector>

namespace platform {

class ContextChangeTracker;
class ContextRowLoader;
class DerivedColumns;
class PersistentStoreCoordinator;
class SqliteConnection;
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
    // Inert: a save writes only the properties it changed (see MergePolicy), whatever policy is set.
    void setMergePolicy(MergePolicy policy) { m_mergePolicy = policy; }
    MergePolicy mergePolicy() const { return m_mergePolicy; }
    // Contexts always take in what other connections saved, through the history, before they read.
    void setAutomaticallyMergesChangesFromParent(bool merges) { m_automaticallyMerges = merges; }
    bool automaticallyMergesChangesFromParent() const { return m_automaticallyMerges; }
    // 0: every read checks the store for newer data; -1: cached values are used for as long as the
    // history shows them unchanged. Inert: reads follow the history, and refreshAllObjects() drops the cache
    // whatever the interval.
    void setStalenessInterval(double seconds) { m_stalenessInterval = seconds; }
    double stalenessInterval() const { return m_stalenessInterval; }
    // Written into the history with every transaction this context saves.
    void setTransactionAuthor(const QString& author) { m_transactionAuthor = author; }
    QString transactionAuthor() const { return m_transactionAuthor; }

    DispatchQueue queue() const { return m_queue; }
    // Runs the block on the queue. Once the outermost block ends, the context may let go of the objects
    // that only its own objects still hold (releaseUnusedObjects), when they have grown many.
    void perform(std::function<void()> block);
    // Runs the block on the queue and waits; runs it at once when called on the queue.
    void performAndWait(const std::function<void()>& block);

    // --- On the context's queue.

    // The entity of that name in the store's model; null when the model has none.
    const EntityDescription* entityDescription(const QString& name) const;
    ManagedObjectPtr insertNewObject(const EntityDescription& entity);
    Result<std::vector<ManagedObjectPtr>> fetch(const FetchRequest& request);
    Result<qsizetype> count(const FetchRequest& request);
    // Whether the store reads the records of the request in its order as it goes (an index gives the
    // order, or at least its leading terms) rather than sorting every match first: a limited fetch then
    // stops once its page is full. Asks the store's query planner; reads no record.
    Result<bool> readsInOrder(const FetchRequest& request);
    // The keys of the records the request finds, in its order, without making objects of them.
    Result<std::vector<qint64>> fetchKeys(const FetchRequest& request);
    // The object of a stored record (read from the store when not registered).
    Result<ManagedObjectPtr> existingObject(const ObjectID& id);
    // The saved records of the entity whose value of the attribute another saved record has too, found
    // with one query over the attribute's index (duplicate detection without reading every record).
    Result<std::vector<ObjectID>> objectIDsSharingValue(const QString& entityName,
                                                        const QString& attributeName);
    // Figures over the saved records the request matches (its predicate and conditions; its order, limit
    // and offset play no part), without an object for any record: one row of the `columns` (SQL over the
    // entity's table under the alias t0, with its bound values), or with `groupBy` (terms over the same)
    // one row per group, in the order of those terms.
    Result<std::vector<std::vector<SqlValue>>> aggregate(const FetchRequest& request, const SqlTerm& columns,
                                                         const QByteArray& groupBy = {});
    // Some values of the saved records the request matches, in its order, limited and offset, without an
    // object for any record: per record the named attributes, decoded as the records' own values are. For a
    // list that shows a few values of each record and never changes them.
    Result<std::vector<std::vector<QVariant>>> attributeValues(const FetchRequest& request,
                                                               const QStringList& attributes);
    // Marks the object deleted and takes it out of every relationship; the store changes at save.
    void deleteObject(const ManagedObjectPtr& object);

    bool hasChanges() const;
    // Whether the store was opened for reading only: a save with changes fails (StoreError::readOnly).
    bool isReadOnly() const;
    // Writes every change in one transaction. On failure nothing is written and the changes stay.
    VoidResult save();
    // Throws away every unsaved change. (An UndoPoint throws away the changes made after it.)
    void rollback();

    // Brings every registered object up to date with the store (what changed is read again on access).
    void refreshAllObjects();
    // Drops every registered object and every unsaved change.
    void reset();
    // Deletes every record of the entities in the store at once, in one transaction, without loading them,
    // with their links. Returns the number of records deleted. The context itself is not changed (callers
    // reset it).
    Result<qsizetype> executeBatchDelete(const QStringList& entityNames);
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

    // Holds the store's write lock over a run of lookups and writes (a batch of a bulk write), so that
    // what the run looks up stays true until it is saved: every other writer, of this process or another,
    // waits meanwhile, and the run sees all they saved before. A save() inside the scope writes and
    // commits within it (which ends the lock); a scope left without a save writes nothing. A scope within
    // one that holds the lock holds it too.
    // A run that cannot have the lock (another program held it for longer than the wait, say) must not
    // write what it looked up without it: error() says why, and a save() while such a scope is open fails
    // with that error and writes nothing.
    class WriteScope {
    public:
        explicit WriteScope(ManagedObjectContext& context);
        ~WriteScope();
        WriteScope(const WriteScope&) = delete;
        WriteScope& operator=(const WriteScope&) = delete;
        // Whether the lock is held.
        bool isActive() const;
        // Why the lock could not be taken: the store busy longer than the wait, damaged, open for reading
        // only, or the context inside a read (whose picture of the store may be older than the lock's).
        // None when it was taken, or is held by an outer scope.
        const std::optional<Error>& error() const { return m_error; }

    private:
        ManagedObjectContext& m_context;
        std::optional<Error> m_error;
        bool m_began = false; // this scope took the lock (an outer one did not)
    };

    // A run of many saves (a bulk insert's batches). Every save rewrites in the store's write-ahead log the
    // pages it changed, and the log is copied into the file (a checkpoint, which waits for the disk) once it
    // holds about a thousand pages; a batch of a large library rewrites pages of its indexes all over, so
    // that would copy them again every few saves. Within the scope the log is copied only once it holds
    // many more pages, and when the scope ends if it holds the usual size. Each save still commits on its own
    // (what it wrote stays if the program stops); on a power cut, the saves of the run not yet copied may be
    // lost together, the store staying as it was before them.
    // The saves of the scope also leave what derived columns log for later (DerivedColumns::syncStatements,
    // a search index fed from a log, say) in the log, which is carried over once when the scope ends, in a
    // transaction of its own: one carry-over of the run costs less than one per save, and the saves hold the
    // write lock that much shorter. Whoever reads the derived columns reads the log with them meanwhile.
    class BulkWriteScope {
    public:
        explicit BulkWriteScope(ManagedObjectContext& context);
        ~BulkWriteScope();
        BulkWriteScope(const BulkWriteScope&) = delete;
        BulkWriteScope& operator=(const BulkWriteScope&) = delete;

        // The log's size (in pages) that brings a checkpoint within the scope.
        static constexpr int checkpointPages = 16384;

    private:
        ManagedObjectContext& m_context;
        bool m_active = false;
        int m_usualPages = 0; // the connection's own size, put back at the end; 0 when the log is left as is
        int m_logPages = 0;   // the log's size after the last save
    };

    // The objects inserted since the last save (deleted ones among them marked so): no fetch finds them
    // before it.
    const std::vector<ManagedObjectPtr>& insertedObjects() const;

    // Whether the derived columns of that name (PersistentStoreCoordinator::addDerivedColumns) are complete
    // and current in the store.
    Result<bool> derivedColumnsCurrent(const QString& name);
    // One step of filling the derived columns of that name, in one write transaction: the values of the
    // next `batch` records after the key `afterKey`, in key order. The step from key 0 starts the fill; the
    // step that reaches the last record ends it, complete when no program that does not keep the values
    // wrote meanwhile (else the fill must start again from key 0).
    struct FillStep {
        qint64 nextKey = 0;
        bool finished = false;
        bool complete = false;
    };
    Result<FillStep> fillDerivedColumns(const QString& name, qint64 afterKey, int batch);
    // Whether the derived columns of that name are complete but for stale related records.
    Result<bool> derivedColumnsFilled(const QString& name);
    // Redoes, in one write transaction, the values of the records of the oldest stale related records (about
    // `batch` records); `finished` when none is left stale.
    Result<FillStep> refreshStaleDerivedColumns(const QString& name, int batch);

    // The newest transaction of the store that this context has taken in.
    std::optional<HistoryToken> historyToken() const;
    // A number that changes whenever another connection (of this process or another) has committed to the
    // store since it was last asked; this context's own saves leave it. Reads nothing from the tables, so
    // it is a cheap test of whether a refresh would find anything. Nothing without a store, nor once the
    // store's file is lost (StoreWriteGate), as for any read.
    std::optional<qint64> storeVersion();
    // Whether the store's file was found moved, replaced or removed: nothing more is read from it.
    bool storeLost() const;
    // The objects the identity map holds that are alive: those something uses, and those with unsaved
    // changes (inserted, changed or deleted ones, which the unit of work keeps until they are saved or
    // rolled back), and the last thousands that fetches answered. An unchanged object that nothing uses
    // any more goes once it is no longer among those, and a later fetch reads its record again; while it is
    // in use, every fetch of its record answers the same object.
    size_t registeredObjectCount() const;
    // The reads that needed it are over (the list that made them was left): when the reads since the last
    // release went over every book (wholeReadSteps of SQLite's steps or more), the connection lets go of
    // the file's pages they mapped, which count as the program's memory for as long as they stay mapped.
    // Nothing otherwise: the pages of smaller reads cost little and serve the next ones.
    void releaseScannedPages();
    // How many of the last objects fetches answered are kept whatever uses them (with what they hold): as
    // many as the books of fifty pages of a list or more.
    static constexpr size_t recentObjects = 8192;
    // The largest answer of a fetch whose objects are kept among the last fetched (a list reads pages of
    // 100; the books an import reads in parts come 500 at a time).
    static constexpr size_t recentAnswerLimit = recentObjects / 32;
    // Lets go of the registered objects that nothing outside the context holds and that carry no unsaved
    // change, but that the context's own objects still hold through relationships loaded both ways (a new
    // book and its new author, each in the other's list), and the last fetched kept besides. Runs by itself
    // at the end of a perform block once such objects may have grown many; whole-library work may call it
    // when it ends. On the queue, between operations (not while an operation of the context runs).
    void releaseUnusedObjects();
    // The live objects past which the end of a perform block runs releaseUnusedObjects (or twice as many as
    // the last time left): more than the last fetched with what they hold (about three objects each for a
    // list's books), which the pass lets go of as well.
    static constexpr size_t releaseThreshold = 4 * recentObjects;
    // The records (registered or written) that make work whole-library work, whose memory goes back once
    // it has ended.
    static constexpr size_t manyRecords = 10000;
    // SQLite's steps that make reads go over every book: a page of a list ordered by a key without an
    // index takes about three for each book of the library.
    static constexpr qint64 wholeReadSteps = 100000;

private:
    friend class ManagedObject;
    friend class UndoPoint;
    friend class ContextRowLoader;
    friend class ContextChangeTracker;
    friend class ContextChangeWriter;
    friend class ContextQuery;
    friend class ContextDerivedValues;

    // A savepoint of the unit of work: rollbackToMark undoes every change made after changeMark.
    size_t changeMark();
    void rollbackToMark(size_t mark);
    std::uint64_t undoGeneration() const;

    // The store and its history.
    VoidResult ensureConnection();
    VoidResult beginRead();
    void endRead();
    VoidResult catchUpHistory();
    // Empties the entity's table with its links and its history entry, inside the write transaction open.
    Result<qsizetype> deleteEveryRecord(const EntityDescription* entity);
    // One check of the state of the derived columns of that name, in a read transaction.
    Result<bool> readDerivedColumnsState(const QString& name,
                                         Result<bool> (*check)(SqliteConnection&, const DerivedColumns&));
    // The start of a step of a fill or refresh of the derived columns of that name (`what` names the step
    // in errors): the set, and a write transaction in which this context has caught up with the history.
    struct DerivedColumnsWrite {
        std::shared_ptr<const DerivedColumns> set;
        SqliteTransaction transaction;
    };
    Result<DerivedColumnsWrite> beginDerivedColumnsWrite(const QString& name, const char* what);
    void applyHistory(const std::vector<HistoryChange>& changes);
    void invalidate(ManagedObject* object);
    void invalidateAll();
    void markGone(ManagedObject* object);
    void detach(ManagedObject* object);

    // The identity map: one object per stored record (an inserted one under its temporary key).
    ManagedObjectPtr registeredObject(int entity, qint64 key) const;
    ManagedObjectPtr objectFor(const EntityDescription& entity, qint64 key,
                               const std::shared_ptr<FetchGroup>& group);
    // The objects fetches answered last are kept a while whatever uses them: a page of a list read again, a
    // book asked for again, finds them with their values and counts instead of reading them anew. Bounded
    // (each object once, the oldest leaves first), and large answers are not kept. An object answered again
    // is marked so.
    void keepRecent(const ManagedObjectPtr& object);
    // After work that read or wrote many records (an import's books read in parts): of the last fetched,
    // only those answered again since they came, or since the last such pass, stay (the pages a list reads
    // again, not what the work read once).
    void keepRecentAnsweredAgain();
    // The last fetched all go (releaseUnusedObjects, a reset).
    void forgetRecent();
    void registerObject(const ManagedObjectPtr& object);
    // Takes the object out of the map (it is gone, deleted or reset away).
    void unregister(ManagedObject* object);
    // Every registered object still alive, held.
    std::vector<ManagedObjectPtr> registeredObjects() const;
    // Drops the entries of objects that went, when they have grown as many as the live ones.
    void dropGoneEntries();
    // A perform block ends: the outermost one lets go of what only the context's objects hold, when due,
    // and after large work (many records read or written, or a long block) what it kept to read quickly.
    static void beginBlock(const std::weak_ptr<ManagedObjectContext>& context);
    static void endBlock(const std::weak_ptr<ManagedObjectContext>& context);
    // A second after a large block (or after blocks that read or wrote many records in all), between blocks:
    // the connection's cache and mapping go, and of the last fetched those that were not answered again,
    // and the memory the work freed is given back to the system. Work
    // that goes on block after block (the books of an import read again in parts) gives it back as it goes,
    // and once more a second after its last block.
    void releaseMemorySoon();

    ConcurrencyType m_type;
    DispatchQueue m_queue;
    std::shared_ptr<PersistentStoreCoordinator> m_coordinator;
    std::unique_ptr<SqliteConnection> m_connection;
    MergePolicy m_mergePolicy = MergePolicy::mergeByPropertyStoreTrump;
    bool m_automaticallyMerges = false;
    double m_stalenessInterval = -1;
    QString m_transactionAuthor;

    // The identity map holds its objects weakly: an unchanged object lives as long as something uses it (the
    // unit of work holds the changed, inserted and deleted ones until they are saved). Each registered
    // object counts itself in m_alive and out again when it goes, on whatever thread lets go of it last.
    std::vector<std::unordered_map<qint64, std::weak_ptr<ManagedObject>>> m_registered;
    std::shared_ptr<std::atomic<qint64>> m_alive = std::make_shared<std::atomic<qint64>>(0);
    std::vector<ManagedObjectPtr> m_recent; // the last objects fetches answered, in a ring
    size_t m_recentNext = 0;
    size_t m_entries = 0;        // entries of the map, of live objects or gone ones
    size_t m_aliveAtRelease = 0; // live objects after the last releaseUnusedObjects
    int m_blockDepth = 0;        // perform blocks running (nested ones run at once)
    // What the outermost block running did so far: when it began, the objects it registered and the rows
    // the connection had written before it.
    std::chrono::steady_clock::time_point m_blockStart;
    size_t m_blockRegistrations = 0;
    qint64 m_blockChangesBefore = 0;
    size_t m_recordsSinceRelease = 0;  // records registered or written by the blocks since the last release
    qint64 m_stepsAtRelease = 0;       // the connection's statement steps at the last release
    bool m_memoryReleaseAsked = false; // a release runs within a second
    // Row and relationship loading, and the unit of work with its undo log.
    std::unique_ptr<ContextRowLoader> m_loader;
    std::unique_ptr<ContextChangeTracker> m_changes;

    int m_readDepth = 0;
    SqliteTransaction m_read;
    // The transaction of an open WriteScope.
    SqliteTransaction m_write;
    // The outermost open write scope that could not take the lock: no save while it is open.
    const WriteScope* m_refusedWrite = nullptr;
    quint64 m_writeScopes = 0; // counts the write scopes that took the lock
    // The open write scope caught the history up when it took the lock, and this context has written no
    // history since: the save in that transaction has nothing to catch up (no one else can write).
    bool m_writeCaughtUp = false;
    int m_bulkWrites = 0;        // BulkWriteScopes open
    bool m_syncDeferred = false; // a save within them left its logs to carry over
    // The keys that fetches found while a write scope holds the store's lock and this connection has written
    // nothing since: no one else can write then, so the same query finds the same rows (a bulk write looks
    // the same tags and categories up for book after book). Keyed by the query and its bound values.
    struct FetchMemo {
        quint64 scope = 0;
        qint64 changes = -1;
        QHash<QByteArray, std::vector<qint64>> keys;
    };
    FetchMemo m_fetchMemo;
    // The keys of whole ordered lists whose later pages were asked for, each with the SELECT (and bound
    // values) it answers and the state of the store it was read in: the pages that follow are cut from it
    // (ContextQuery::fetch). The most recent first, a few.
    struct ListKeys {
        QByteArray select;
        qint64 storeVersion = -1; // other connections' commits (PRAGMA data_version)
        qint64 changes = -1;      // this connection's own
        std::vector<qint64> keys;
    };
    std::vector<ListKeys> m_listKeys;
    // The SELECT texts of the queries made so far, by their shape (ContextQuery::shapeOf), with how their
    // values are bound: a query of a known shape is not built again.
    struct QueryShape {
        QByteArray sql;
        std::vector<SqlQueryBuilder::ValueBinder> binders;
    };
    QHash<QByteArray, QueryShape> m_queryShapes;
    bool m_historyKnown = false;
    qint64 m_lastSeenToken = 0;
    std::set<qint64> m_ownTokens;
};

} // namespace platform
