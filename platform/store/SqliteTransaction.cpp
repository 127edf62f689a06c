#include "platform/store/SqliteTransaction.h"

#include "platform/store/SqliteConnection.h"
#include "platform/store/StoreDamage.h"
#include "platform/store/StoreError.h"
#include "platform/store/StoreWork.h"
#include "platform/store/StoreWriteGate.h"

#include <QScopeGuard>
#include <sqlite3.h>

#include <utility>

namespace platform {

Result<SqliteTransaction> SqliteTransaction::begin(SqliteConnection& connection, Kind kind) {
    if (kind == Kind::write) {
        // SQLite lets a read-only connection take the write lock, which would hold every writer back.
        if (connection.isReadOnly())
            return fail(
                Error(StoreError::readOnly,
                      QStringLiteral("the library is open for reading only (%1)").arg(connection.path())));
        // Whether anything may be written to the file now (its path still names it, no damage known of it,
        // by this program or by another one since this one settled the record beside the file).
        if (auto refused = StoreWriteGate::refusal(connection.path(), &connection))
            return fail(*refused);
    }
    // A file that its path no longer names may share its old log's name with the file that stands there now
    // (a copy renamed over it), whose writes this connection would read as its own file's: nothing more is
    // read from it either.
    if (kind == Kind::read)
        if (auto lost = StoreWriteGate::lossOf(connection.path(), &connection))
            return fail(*lost);
    // What a write changes is checked as it is read; a read is not held up by the check.
    connection.checkPages(kind == Kind::write);
    // IMMEDIATE takes the write lock now; a deferred BEGIN takes the read snapshot at the first read.
    if (auto begun = connection.exec(kind == Kind::write ? "BEGIN IMMEDIATE" : "BEGIN"); !begun)
        return fail(begun.error());
    return SqliteTransaction(&connection, kind == Kind::write);
}

bool SqliteTransaction::waitForWriter(SqliteConnection& connection) {
    if (!connection.exec("BEGIN IMMEDIATE"))
        return false;
    connection.exec("ROLLBACK");
    return true;
}

SqliteTransaction::SqliteTransaction(SqliteConnection* connection, bool writes)
    : m_connection(connection), m_writes(writes) {
    if (m_writes)
        StoreWork::began();
}

SqliteTransaction::SqliteTransaction(SqliteTransaction&& other) noexcept
    : m_connection(std::exchange(other.m_connection, nullptr)),
      m_writes(std::exchange(other.m_writes, false)) {}

SqliteTransaction& SqliteTransaction::operator=(SqliteTransaction&& other) noexcept {
    if (this != &other) {
        rollback();
        m_connection = std::exchange(other.m_connection, nullptr);
        m_writes = std::exchange(other.m_writes, false);
    }
    return *this;
}

auto SqliteTransaction::workEnding() {
    // A write transaction is store work under way (StoreWork) until the statement that ends it has run.
    return qScopeGuard([writes = std::exchange(m_writes, false)] {
        if (writes)
            StoreWork::ended();
    });
}

SqliteTransaction::~SqliteTransaction() {
    rollback();
}

VoidResult SqliteTransaction::commit() {
    SqliteConnection* connection = std::exchange(m_connection, nullptr);
    const auto ending = workEnding();
    if (!connection)
        return {};
    // Damage found meanwhile (by this transaction's statements, another connection or the whole-file
    // check), or the file moved or replaced meanwhile, keeps what it wrote out of the file.
    if (sqlite3_txn_state(connection->handle(), "main") == SQLITE_TXN_WRITE) {
        // A loss is taken up once the write lock is let go: its fold needs that lock.
        std::optional<Error> refused = StoreWriteGate::refusal(connection->path(), connection, false);
        if (!refused)
            if (const auto damage = StoreDamage::find(connection->path()))
                refused = Error(StoreError::damaged, StoreDamage::message(*damage));
        if (refused) {
            connection->exec("ROLLBACK");
            if (refused->is(StoreError::lost))
                if (const auto lost = StoreWriteGate::verify(connection->path()))
                    refused = Error(StoreError::lost, StoreWriteGate::message(*lost));
            return fail(*refused);
        }
    }
    auto committed = connection->exec("COMMIT");
    if (!committed && connection->inTransaction())
        connection->exec("ROLLBACK");
    return committed;
}

void SqliteTransaction::rollback() {
    SqliteConnection* connection = std::exchange(m_connection, nullptr);
    const auto ending = workEnding();
    // SQLite may have rolled back by itself already (after a full disk, say).
    if (connection && connection->inTransaction())
        connection->exec("ROLLBACK");
}

} // namespace platform
