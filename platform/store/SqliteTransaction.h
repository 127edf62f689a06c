#pragma once
// A transaction on one SQLite connection as a scope: begin() opens it, commit() ends it, and one still
// open when its scope ends is rolled back, so that an early return or a failed step never leaves a
// transaction half-written or open. A write transaction takes the write lock as it begins (a second writer
// waits there, within the busy timeout, instead of failing halfway through its work) and checks the pages
// it reads (SqliteConnection::checkPages); a read transaction sees one snapshot of the store for every read
// inside it. No write transaction begins, nor commits, on a read-only connection or where StoreWriteGate
// refuses (a file found damaged, or moved or replaced); no read transaction begins on a file moved or
// replaced.

#include "platform/core/Error.h"

namespace platform {

class SqliteConnection;

class SqliteTransaction {
public:
    enum class Kind { read, write };

    // No transaction.
    SqliteTransaction() = default;
    static Result<SqliteTransaction> begin(SqliteConnection& connection, Kind kind);
    // Waits, within the connection's lock wait, until no connection of any program is writing, by taking the
    // write lock and letting it go at once; writes nothing, and is not refused for a lost file: a copy of
    // one waits so for the save under way to be whole. False when the wait was given up.
    static bool waitForWriter(SqliteConnection& connection);
    SqliteTransaction(SqliteTransaction&& other) noexcept;
    SqliteTransaction& operator=(SqliteTransaction&& other) noexcept;
    SqliteTransaction(const SqliteTransaction&) = delete;
    SqliteTransaction& operator=(const SqliteTransaction&) = delete;
    ~SqliteTransaction();

    bool isActive() const { return m_connection != nullptr; }
    // Ends the transaction, keeping what it wrote; when that fails, the transaction is rolled back and the
    // error answered. Nothing happens without an open transaction.
    VoidResult commit();
    // Ends the transaction, throwing away what it wrote.
    void rollback();

private:
    SqliteTransaction(SqliteConnection* connection, bool writes);
    // Ends the transaction's part in the store's work under way as it goes out of scope.
    auto workEnding();

    SqliteConnection* m_connection = nullptr;
    bool m_writes = false;
};

} // namespace platform
