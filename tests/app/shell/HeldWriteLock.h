#pragma once
// The library's write lock held by a connection of its own, as another program's write holds it: the
// program under test waits for it, or gives up when its wait runs out.

#include "platform/store/SqliteConnection.h"
#include "platform/store/SqliteTransaction.h"

#include <QString>
#include <gtest/gtest.h>
#include <memory>

namespace testsupport {

class HeldWriteLock {
public:
    HeldWriteLock() = default;
    ~HeldWriteLock();
    HeldWriteLock(const HeldWriteLock&) = delete;
    HeldWriteLock& operator=(const HeldWriteLock&) = delete;

    // Takes the write lock of the store file at `path`; without one, of the library in
    // SHELVARA_GROUP_CONTAINER.
    ::testing::AssertionResult take(const QString& path = QString());
    // Lets it go, writing nothing; nothing happens when it is not held.
    void release();

private:
    std::unique_ptr<platform::SqliteConnection> m_connection;
    platform::SqliteTransaction m_transaction;
};

} // namespace testsupport
