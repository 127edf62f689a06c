/*
 * Pins a store's state by opening a read-only connection and reading once inside a transaction,
 * then keeps both in members until release() or the destructor.
 */
#include "app/shell/HeldReadSnapshot.h"

namespace testsupport {

HeldReadSnapshot::~HeldReadSnapshot() {
    release();
}

::testing::AssertionResult HeldReadSnapshot::take(const QString& path) {
    release();
    auto connection = platform::SqliteConnection::openReadOnly(path);
    if (!connection)
        return ::testing::AssertionFailure() << connection.error().description().toStdString();
    auto transaction =
        platform::SqliteTransaction::begin(**connection, platform::SqliteTransaction::Kind::read);
    if (!transaction)
        return ::testing::AssertionFailure() << transaction.error().description().toStdString();
    // The state read is fixed by the first read, not by the transaction's start.
    if (auto read = (*connection)->exec("SELECT count(*) FROM CDBook"); !read)
        return ::testing::AssertionFailure() << read.error().description().toStdString();
    // The members are filled only after every step has succeeded, so a failed take() leaves
    // nothing held, not even an earlier snapshot.
    m_connection = std::move(*connection);
    m_transaction = std::move(*transaction);
    return ::testing::AssertionSuccess();
}

void HeldReadSnapshot::release() {
    // The transaction ends first, while the connection it was begun on still exists.
    m_transaction.rollback();
    m_connection.reset();
}

} // namespace testsupport
