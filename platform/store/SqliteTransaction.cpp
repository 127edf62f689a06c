#include "platform/store/SqliteTransaction.h"

#include "platform/store/SqliteConnection.h"

#include <utility>

namespace platform {

Result<SqliteTransaction> SqliteTransaction::begin(SqliteConnection& connection, Kind kind) {
    // IMMEDIATE takes the write lock now; a deferred BEGIN takes the read snapshot at the first read.
    if (auto begun = connection.exec(kind == Kind::write ? "BEGIN IMMEDIATE" : "BEGIN"); !begun)
        return fail(begun.error());
    return SqliteTransaction(&connection);
}

SqliteTransaction::SqliteTransaction(SqliteTransaction&& other) noexcept
    : m_connection(std::exchange(other.m_connection, nullptr)) {}

SqliteTransaction& SqliteTransaction::operator=(SqliteTransaction&& other) noexcept {
    if (this != &other) {
        rollback();
        m_connection = std::exchange(other.m_connection, nullptr);
    }
    return *this;
}

SqliteTransaction::~SqliteTransaction() {
    rollback();
}

VoidResult SqliteTransaction::commit() {
    SqliteConnection* connection = std::exchange(m_connection, nullptr);
    if (!connection)
        return {};
    auto committed = connection->exec("COMMIT");
    if (!committed && connection->inTransaction())
        connection->exec("ROLLBACK");
    return committed;
}

void SqliteTransaction::rollback() {
    SqliteConnection* connection = std::exchange(m_connection, nullptr);
    // SQLite may have rolled back by itself already (after a full disk, say).
    if (connection && connection->inTransaction())
        connection->exec("ROLLBACK");
}

} // namespace platform
