#pragma once
// Owns the link between a model and one store file: examines the file when the store is added and, only
// when it must change (a new store, tables or marks behind the model, an upgrade step it needs), brings it up
// to date in one write transaction; opens a connection for each context (read-only ones for a read-only
// store); and, when asked to, has the store change monitor post remote-change notifications (sender: this
// coordinator) for every new transaction in the file.

#include "platform/core/Error.h"
#include "platform/store/DerivedColumns.h"
#include "platform/store/LogIndexView.h"
#include "platform/store/ObjectModel.h"
#include "platform/store/StoreDescription.h"
#include "platform/store/StoreUpgradeStep.h"
#include "platform/store/StoreWriterMarks.h"

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace platform {

class SqliteConnection;
class StoreChangeMonitor;

class PersistentStoreCoordinator : public std::enable_shared_from_this<PersistentStoreCoordinator> {
public:
    explicit PersistentStoreCoordinator(std::shared_ptr<const ObjectModel> model);
    ~PersistentStoreCoordinator();
    PersistentStoreCoordinator(const PersistentStoreCoordinator&) = delete;
    PersistentStoreCoordinator& operator=(const PersistentStoreCoordinator&) = delete;

    const ObjectModel& managedObjectModel() const { return *m_model; }
    std::shared_ptr<const ObjectModel> model() const { return m_model; }

    // Steps that the open applies, in the order added, to a file that needs them (see StoreUpgradeStep).
    // Before the store is added.
    void addUpgradeStep(std::shared_ptr<const StoreUpgradeStep> step);

    // Opens the store file and brings its tables up to the model, marking it with
    // the description's application id and the model's version. Once only. A file that is current is only
    // read. A file that is another program's database (another mark, or tables without the store's
    // metadata) or a store of a newer model version is refused before anything is written to it
    // (StoreError::notAStore, ::newerModel); a damaged one fails with StoreError::damaged, and one whose
    // upgrade waited too long for another program's write with StoreError::busy. A file that has more than
    // one name is not opened (StoreError::linked). A store is made only here, when nothing stands
    // at its path (a log or index left there, of a file moved away, is not taken for its own); every later
    // connection, the log's copy and the upgrade open the file without making one. Before this process
    // first opens the file, the log and index beside it are looked at (StoreLogFiles): those of another file
    // are set aside, and the file is not opened beside a program whose index or log was removed. From the
    // open on, whether anything may be read from or written to the file is StoreWriteGate's to say: should
    // its path stop naming it, the log goes into it at once through a connection held for that (a
    // checkpoint needs no name), a copy is kept where that leaves it under no name, and nothing more is
    // read or written.
    VoidResult addPersistentStore(const StoreDescription& description);
    // Whether the store was added for reading only.
    bool isReadOnly() const { return m_loaded && m_description.readOnly; }
    const StoreDescription& storeDescription() const { return m_description; }
    // A random identifier kept in the file, so history tokens of two stores never compare equal.
    QString storeIdentifier() const { return m_identifier; }

    // A connection to the store's own file (none once its path names another file: StoreError::lost).
    Result<std::unique_ptr<SqliteConnection>> openConnection() const;
    // Adds columns that every save keeps from now on (see DerivedColumns), creating them and their schema
    // in the store when it lacks them (a store that has them is only read). Once the store is loaded,
    // before contexts write to it.
    VoidResult addDerivedColumns(std::shared_ptr<const DerivedColumns> columns);
    const std::vector<std::shared_ptr<const DerivedColumns>>& derivedColumns() const { return m_derived; }
    // Gathers the query planner's statistics of the tables that grew or shrank by a quarter since they were
    // last taken, and of the derived columns' indexes that have none while their table has them, on a
    // connection of its own. For a program that writes, once its own work has succeeded:
    // they are writes too, which a file found damaged refuses. Does nothing for a read-only store. Once
    // `stop` (looked at from time to time, also while another program's write is waited for) says so, it
    // ends at once; what it wrote for each table is whole.
    void refreshPlannerStatistics(const std::function<bool()>& stop = {}) const;
    // Copies the whole log into the file, on a connection of its own, for a program that writes and lets
    // the store go while another one that only reads (and so never copies the log itself) keeps it open:
    // a reader still on an older state of the file holds the log's later part back, and is waited for at
    // most `readerWait` (even once waits are given up, SqliteConnection::giveUpWaitsWhen). Does nothing for
    // a read-only store or a damaged file.
    enum class LogCopy {
        // The file alone holds everything committed so far.
        whole,
        // Part of the log could not be copied in time: it is still needed beside the file.
        partly,
        // Nothing was copied: a read-only or damaged store, or the file could not be opened.
        none,
    };
    LogCopy copyLogIntoFile(std::chrono::milliseconds readerWait = std::chrono::milliseconds(0)) const;
    // Called by contexts after each commit, so that notifications follow without waiting for the file
    // watcher.
    void didCommit() const;
    // Ends the remote-change notifications of this coordinator; when asked to wait, a notification being
    // handled right now finishes first (unless this is called from inside its handler). The monitor is let
    // go too: the last coordinator of the file closes its connection, which only reads, before the contexts
    // close theirs. The last connection of all to close copies the log into the file, and only one that
    // writes can.
    void stopNotifications(bool waitForNotice = true);

    // Makes the store's file, private to its user, where nothing stands (what addPersistentStore does first),
    // for a caller that looks at the new file before the store is added, or locks it. A link at the path is
    // followed, and the file made where it leads.
    static VoidResult makeStoreFile(const QString& path);

private:
    // A connection (for writing, or for reading only) to the file the store was opened on.
    Result<std::unique_ptr<SqliteConnection>> openConnectionNow(bool writing) const;
    // What the held connection does for StoreWriteGate once the file is lost: copies the whole log into the
    // file and empties it, trying again until `deadline` (answers whether the log is empty); and writes a
    // copy of the store as it reads it (through its own log) at `base`, or base-2, base-3... where something
    // stands there already (answers the name).
    bool foldLog(std::chrono::steady_clock::time_point deadline);
    Result<QString> keepCopy(const QString& base);
    // Whether the file holds a store (else it is missing or empty and becomes a new one).
    Result<bool> checkStoreFile(const StoreDescription& description) const;
    // Whether the file's tables, indexes and marks are the model's and no upgrade step is needed.
    Result<bool> isCurrent(SqliteConnection& connection) const;
    Result<bool> schemaIsCurrent(SqliteConnection& connection) const;
    // Takes the write lock and, unless the file has become current meanwhile, creates what it lacks.
    VoidResult upgrade(const StoreDescription& description);
    // Inside a write transaction.
    VoidResult createSchema(SqliteConnection& connection);

    std::shared_ptr<const ObjectModel> m_model;
    StoreDescription m_description;
    QString m_identifier;
    bool m_loaded = false;
    // Read by the contexts' queues as they commit, let go by stopNotifications().
    mutable std::mutex m_monitorMutex;
    std::shared_ptr<StoreChangeMonitor> m_monitor;
    // Held from before the first write while the store is open for writing.
    std::unique_ptr<StoreWriterMarks::Mark> m_writerMark;
    // The gate knows the file as this store's (StoreWriteGate::adopt).
    bool m_adopted = false;
    // Held open while the store is open (for writing, or reading only, as the store is): the log goes into
    // the file through it, and the log's index is mapped through it for m_indexView.
    mutable std::mutex m_foldMutex;
    std::unique_ptr<SqliteConnection> m_heldConnection;
    std::shared_ptr<LogIndexView> m_indexView = std::make_shared<LogIndexView>();
    std::vector<std::shared_ptr<const DerivedColumns>> m_derived;
    std::vector<std::shared_ptr<const StoreUpgradeStep>> m_steps;
};

} // namespace platform
