/*
 * Begins a write transaction on its own connection and keeps both in members, so the lock lasts
 * until release() or the destructor.
 */
#include "app/shell/HeldWriteLock.h"

namespace testsupport {

HeldWriteLock::~HeldWriteLock() {
    release();
}

::testing::AssertionResult HeldWriteLock::take(const QString& path) {
    // SQLite allows one writer at a time, so a lock kept from an earlier take() on the same file
    // would block begin() below.
    release();
    const QString file =
        path.isEmpty() ? qEnvironmentVariable("SHELVARA_GROUP_CONTAINER") + QStringLiteral("/library.sqlite")
                       : path;
    auto connection = platform::SqliteConnection::open(file);
    if (!connection)
        return ::testing::AssertionFailure() << connection.error().description().toStdString();
    auto transaction =
        platform::SqliteTransaction::begin(**connection, platform::SqliteTransaction::Kind::write);
    if (!transaction)
        return ::testing::AssertionFailure() << transaction.error().description().toStdString();
    m_connection = std::move(*connection);
    m_transaction = std::move(*transaction);
    return ::testing::AssertionSuccess();
}

void HeldWriteLock::release() {
    // Rolled back before its connection is destroyed.
    m_transaction.rollback();
    m_connection.reset();
}

} // namespace testsupport
