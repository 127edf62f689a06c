#pragma once
// One SQLite connection as every store connection needs it (WAL journal, busy timeout, the store's text
// functions and collations) with prepared statements cached by their SQL text and reused. Its errors tell a
// damaged file (StoreError::damaged, reported to StoreDamage) and a writer that kept the lock for longer
// than the wait (StoreError::busy) from other failures.

#include "platform/core/Error.h"
#include "platform/core/FileIdentity.h"
#include "platform/store/SqlValue.h"

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <memory>
#include <optional>

struct sqlite3;
struct sqlite3_stmt;

namespace platform {

class SqliteConnection;

// A prepared statement borrowed from its connection's cache; it is reset when the borrow ends.
class SqliteStatement {
public:
    SqliteStatement() = default;
    SqliteStatement(SqliteStatement&& other) noexcept;
    SqliteStatement& operator=(SqliteStatement&& other) noexcept;
    ~SqliteStatement();

    void bindNull(int index);
    void bind(int index, qint64 value);
    void bind(int index, double value);
    void bind(int index, const QString& value);
    void bind(int index, const QByteArray& value);
    void bind(int index, const SqlValue& value);
    void bindAll(const std::vector<SqlValue>& values, int first = 1);

    // True when a row is ready, false when done; an error otherwise.
    Result<bool> step();
    // Runs a statement that returns no rows.
    VoidResult run();
    // Makes the statement ready to run again, with no value bound.
    void reset();

    bool isNull(int column) const;
    qint64 int64(int column) const;
    double real(int column) const;
    QString text(int column) const;
    QByteArray blob(int column) const;
    // The raw UTF-8 bytes of a text column, valid until the next step.
    QByteArrayView textView(int column) const;

    sqlite3_stmt* handle() const { return m_statement; }

private:
    friend class SqliteConnection;
    SqliteStatement(SqliteConnection* connection, sqlite3_stmt* statement, bool* inUse);
    void release();

    SqliteConnection* m_connection = nullptr;
    sqlite3_stmt* m_statement = nullptr;
    bool* m_inUse = nullptr; // the cache entry's flag; null for an uncached copy
};

class SqliteConnection {
public:
    ~SqliteConnection();
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;

    // Whether an open makes the file when nothing stands at its path. A store's connections never do: a
    // store is made only by the open that finds none (PersistentStoreCoordinator), so that no later
    // connection makes a new, empty one where the store's file was moved away from.
    enum class Creation { createWhenMissing, existingOnly };
    // Opens the file with the store's settings; fails for a file that cannot be written.
    static Result<std::unique_ptr<SqliteConnection>> open(const QString& path,
                                                          Creation creation = Creation::createWhenMissing);
    // Opens an existing file for reading only, as it is: nothing is created, converted or written (the
    // journal mode stays the file's), so that a file can be looked at before it is adopted, and read by a
    // program that only reads. It never takes the write lock.
    static Result<std::unique_ptr<SqliteConnection>> openReadOnly(const QString& path);
    // How long a connection opened from now on waits for another connection's write lock (20 s).
    static void setBusyTimeout(int milliseconds);
    // The programs' setting of that wait: SHELVARA_STORE_WAIT_MS when it holds a whole number of
    // milliseconds; otherwise the wait stays as it is.
    static void applyBusyTimeoutSetting();
    static QString busyMessage();
    // How many statements of this process gave up waiting for another connection's write lock so far.
    static int busyFailureCount();
    // While set, every connection's wait for another connection's lock ends (StoreError::busy, saying that
    // the program was ending) as soon as `giveUp` answers true, and so does a statement under way: a program
    // asked to end does not wait for another program's write nor for its own long reads, in its start
    // (before its event loop can hear the request) as much as in its end. Without it (nullptr) a wait runs
    // its course.
    static void giveUpWaitsWhen(bool (*giveUp)());
    // Whether waits are given up now (the program ends): work that can be left to a later program stops.
    static bool waitsAreGivenUp();
    // The text of a wait given up that way.
    static QString givenUpMessage();
    // The error of a read (a fetch's objects made, their relations linked) that stopped because waits are
    // given up.
    static Error readGivenUp();

    // A statement for the SQL text, from the cache when it is there and free.
    Result<SqliteStatement> prepare(const QByteArray& sql);
    // Runs one or more statements without caching them.
    VoidResult exec(const QByteArray& sql);
    // The names of the columns the table has (none when there is no such table); `table` is quoted SQL.
    Result<QSet<QString>> columnNames(const QByteArray& table);

    // Whether SQLite checks each page of a tree as it reads it (that its records lie within it), so that a
    // page damaged beside the record being changed is found before it is written back. SQLite checks a page
    // of the mapped file at every visit, which would make every read walk about twice as slow: the check is
    // on for write transactions only (SqliteTransaction switches it). Switching it makes SQLite prepare the
    // connection's statements again at their next use; switching it on lets go of the pages read before
    // without it, so that a write reads again under the check those it changes.
    void checkPages(bool on);
    // Lets go of what the connection keeps to read quickly once large work has ended: the pages of its cache,
    // and the mapping of the file, whose pages count as the program's memory for as long as they stay mapped
    // (the next read maps the file again, its pages mostly still in the system's cache). Outside a
    // transaction only; nothing otherwise.
    void releaseMemory();
    // The steps SQLite's virtual machine has taken for this connection's statements so far (counted as each
    // statement is reset): a read that goes over every book (a list ordered by a key that no index gives in
    // that order, a search) takes hundreds of thousands, and maps the whole file; a page of a list that its
    // index orders takes a few thousand.
    qint64 statementSteps() const { return m_statementSteps; }

    qint64 lastInsertRowId() const;
    int changes() const;
    // The rows written by every statement of this connection since it was opened (sqlite3_total_changes).
    qint64 totalChanges() const;
    bool inTransaction() const;
    // Whether the connection may not write (opened read-only, or SQLite fell back to reading).
    bool isReadOnly() const;
    // How long this connection waits for another connection's lock (the wait of setBusyTimeout when it was
    // opened), and a new wait for it (0 does not wait).
    int lockWait() const { return m_lockWait; }
    void setLockWait(int milliseconds);
    // Whether this connection's waits and statements run their course even once waits are given up
    // (giveUpWaitsWhen) or its file was found lost: the end's own short wait for other programs' readers,
    // say, or the fold of a lost file's log.
    void setWaitsThroughGiveUp(bool waits) { m_waitsThroughGiveUp = waits; }
    QString path() const { return m_path; }
    sqlite3* handle() const { return m_db; }

    // The error of the last failed call as a store error with SQLite's text.
    Error lastError(const QString& context = {}) const;
    // The store error for a SQLite result code and message: damaged (which is reported), busy or sqlite.
    Error errorFor(int resultCode, const QString& message) const;

    // Whether a connection of this process has the file open (whatever store it belongs to, and until SQLite
    // has let it go): a descriptor of the file opened and closed beside it would drop SQLite's locks on it.
    static bool hasOpen(const FileIdentity& file);

private:
    friend class SqliteStatement;
    SqliteConnection(sqlite3* db, QString path, std::optional<FileIdentity> file);
    // SQLite's busy handler: waits as its own timeout would, counted as store work under way.
    static int waitForLock(void* connection, int attempt);
    // SQLite's progress handler: interrupts the statement under way once waits are given up, or the file
    // was found lost (StoreWriteGate).
    static int stopWhenGivenUp(void* connection);
    bool fileLost() const;
    // How many of SQLite's virtual-machine steps run between two looks (a few microseconds' work).
    static constexpr int progressSteps = 10000;

    sqlite3* m_db = nullptr;
    QString m_path;
    std::optional<FileIdentity> m_file; // the file SQLite opened
    int m_lockWait = 0;
    bool m_waitsThroughGiveUp = false;
    bool m_checkPages = false;
    qint64 m_statementSteps = 0;
    struct CachedStatement {
        sqlite3_stmt* statement = nullptr;
        bool inUse = false;
    };
    QHash<QByteArray, CachedStatement*> m_cache; // owned; nodes never move
};

} // namespace platform
