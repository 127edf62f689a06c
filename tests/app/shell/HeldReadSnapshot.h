#pragma once
// Another program reading the library inside one read transaction, as the widgets or a backup tool do: it
// keeps the state of the library it first read, and so holds back the part of the log written after it.

#include "platform/store/SqliteConnection.h"
#include "platform/store/SqliteTransaction.h"

#include <QString>
#include <gtest/gtest.h>
#include <memory>

namespace testsupport {

class HeldReadSnapshot {
public:
    HeldReadSnapshot() = default;
    ~HeldReadSnapshot();
    HeldReadSnapshot(const HeldReadSnapshot&) = delete;
    HeldReadSnapshot& operator=(const HeldReadSnapshot&) = delete;

    // Reads the store file at `path` (read-only) in a transaction that stays open.
    ::testing::AssertionResult take(const QString& path);
    bool isHeld() const { return m_transaction.isActive(); }
    // Ends the transaction and lets the file go; nothing happens when nothing is held.
    void release();

private:
    std::unique_ptr<platform::SqliteConnection> m_connection;
    platform::SqliteTransaction m_transaction;
};

} // namespace testsupport
