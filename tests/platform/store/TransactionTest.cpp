// Transactions and undo points as scopes: what is not committed or kept is undone when the scope ends.

#include "StoreTestModel.h"

#include "platform/store/SqliteConnection.h"
#include "platform/store/SqliteTransaction.h"
#include "platform/store/StoreDamage.h"
#include "platform/store/StoreError.h"
#include "platform/store/StoreWork.h"
#include "platform/store/UndoPoint.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <future>
#include <gtest/gtest.h>

using namespace platform;
using namespace storetest;

namespace {

qint64 rowCount(SqliteConnection& connection) {
    auto statement = connection.prepare("SELECT count(*) FROM t");
    EXPECT_TRUE(statement);
    auto row = statement->step();
    EXPECT_TRUE(row && *row);
    return statement->int64(0);
}

QString title(const ManagedObjectPtr& book) {
    return book->value(BookKeys::title).toString();
}

QByteArray bytesOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Makes the records on the leaf of table t that holds the record with the key say that they run past the
// page's end, but for that record: the two bytes of each one's length become 4,061 (all of it on the page),
// its key left readable. The records' lengths must take two bytes. False when no leaf holds the key.
bool damageLeafBeside(const QString& path, qint64 key) {
    constexpr int pageSize = 4096;
    QByteArray file = bytesOf(path);
    const auto u16 = [&file](qint64 at) { return (int(quint8(file[at])) << 8) | int(quint8(file[at + 1])); };
    for (qint64 page = 2; page * pageSize <= file.size(); ++page) {
        const qint64 start = (page - 1) * pageSize;
        if (file[start] != 0x0d) // a table's leaf
            continue;
        QList<qint64> cells;
        bool holds = false;
        for (int i = 0; i < u16(start + 3); ++i) {
            const qint64 cell = start + u16(start + 8 + 2 * i);
            cells.append(cell);
            holds = holds || quint8(file[cell + 2]) == key; // after the length, a key below 128
        }
        if (!holds)
            continue;
        for (const qint64 cell : cells)
            if (quint8(file[cell + 2]) != key)
                file.replace(cell, 2, QByteArray("\x9f\x5d", 2));
        QFile out(path);
        return out.open(QIODevice::WriteOnly) && out.write(file) == file.size();
    }
    return false;
}

} // namespace

// A write lock kept longer than the wait is told as a busy library; a read-only connection never takes the
// lock; a file found damaged takes no more write transactions, on any connection.
TEST(SqliteTransaction, BusyReadOnlyAndDamagedFilesRefuseWrites) {
    const QString path = QDir(testsupport::makeTempDir()).filePath(QStringLiteral("t.sqlite"));
    auto holder = SqliteConnection::open(path);
    ASSERT_TRUE(holder && (*holder)->exec("CREATE TABLE t (v INTEGER); INSERT INTO t VALUES (1);"));
    SqliteConnection::setBusyTimeout(0);
    auto waiter = SqliteConnection::open(path);
    auto reader = SqliteConnection::openReadOnly(path);
    SqliteConnection::setBusyTimeout(20000);
    ASSERT_TRUE(waiter && reader);
    auto lock = SqliteTransaction::begin(**holder, SqliteTransaction::Kind::write);
    ASSERT_TRUE(lock);
    auto waited = SqliteTransaction::begin(**waiter, SqliteTransaction::Kind::write);
    ASSERT_FALSE(waited);
    EXPECT_TRUE(waited.error().is(StoreError::busy));
    EXPECT_EQ(waited.error().message(),
              QStringLiteral("another program is writing to the library; try again"));
    // Reading goes on meanwhile.
    EXPECT_EQ(rowCount(**reader), 1);
    lock->rollback();

    auto readOnly = SqliteTransaction::begin(**reader, SqliteTransaction::Kind::write);
    ASSERT_FALSE(readOnly);
    EXPECT_TRUE(readOnly.error().is(StoreError::readOnly));
    // The refused transaction took no lock.
    auto after = SqliteTransaction::begin(**holder, SqliteTransaction::Kind::write);
    ASSERT_TRUE(after);
    after->rollback();

    // SQLite finds the table's page damaged: the file is named, and nothing more is written to it.
    ASSERT_TRUE((*holder)->exec("PRAGMA wal_checkpoint(TRUNCATE)"));
    auto page = (*holder)->prepare("SELECT rootpage FROM sqlite_master WHERE name = 't'");
    ASSERT_TRUE(page && *page->step());
    const qint64 root = page->int64(0);
    *page = SqliteStatement();
    holder->reset();
    waiter->reset();
    reader->reset();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite) && file.seek((root - 1) * 4096));
    file.write(QByteArray(16, '\xff'));
    file.close();
    auto damaged = SqliteConnection::open(path);
    ASSERT_TRUE(damaged);
    auto rows = (*damaged)->prepare("SELECT count(*) FROM t");
    auto counted = rows ? rows->step() : Result<bool>(fail(rows.error()));
    ASSERT_FALSE(counted);
    EXPECT_TRUE(counted.error().is(StoreError::damaged));
    EXPECT_TRUE(counted.error().message().contains(path)) << counted.error().message().toStdString();
    EXPECT_TRUE(StoreDamage::isDamaged(path));
    auto other = SqliteConnection::open(path);
    ASSERT_TRUE(other);
    auto refused = SqliteTransaction::begin(**other, SqliteTransaction::Kind::write);
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().is(StoreError::damaged));
}

namespace {

std::atomic<bool> askedToEnd{false};

} // namespace

// What can hold a program's end up is told by StoreWork: a write transaction open, or a wait for another
// connection's lock; reading is not. A program that cannot hear a request to end while it waits gives the
// wait up once the request came.
TEST(SqliteTransaction, WritesAndWaitsAreStoreWorkAndAWaitGivesUpWhenTheProgramIsAskedToEnd) {
    const QString path = QDir(testsupport::makeTempDir()).filePath(QStringLiteral("t.sqlite"));
    auto holder = SqliteConnection::open(path);
    auto waiter = SqliteConnection::open(path);
    ASSERT_TRUE(holder && waiter && (*holder)->exec("CREATE TABLE t (v INTEGER); INSERT INTO t VALUES (1);"));
    EXPECT_FALSE(StoreWork::underWay());
    {
        auto reading = SqliteTransaction::begin(**holder, SqliteTransaction::Kind::read);
        ASSERT_TRUE(reading);
        EXPECT_EQ(rowCount(**holder), 1);
        EXPECT_FALSE(StoreWork::underWay());
    }
    {
        auto writing = SqliteTransaction::begin(**holder, SqliteTransaction::Kind::write);
        ASSERT_TRUE(writing);
        EXPECT_TRUE(StoreWork::underWay());
        SqliteTransaction moved = std::move(*writing);
        EXPECT_TRUE(StoreWork::underWay());
        EXPECT_TRUE(moved.commit());
        EXPECT_FALSE(StoreWork::underWay());
        auto again = SqliteTransaction::begin(**holder, SqliteTransaction::Kind::write);
        ASSERT_TRUE(again);
        // Rolled back as its scope ends.
    }
    EXPECT_FALSE(StoreWork::underWay());

    // The write lock held by a statement under way (no transaction of this process's own): only the wait
    // for it is work under way.
    auto holding = (*holder)->prepare("UPDATE t SET v = v + 1 RETURNING v");
    ASSERT_TRUE(holding && holding->step().value_or(false));
    EXPECT_FALSE(StoreWork::underWay());
    askedToEnd = false;
    SqliteConnection::giveUpWaitsWhen([] { return askedToEnd.load(); });
    auto waited = std::async(std::launch::async, [&waiter] {
        QElapsedTimer took;
        took.start();
        auto transaction = SqliteTransaction::begin(**waiter, SqliteTransaction::Kind::write);
        return std::pair(transaction ? std::optional<Error>() : transaction.error(), took.elapsed());
    });
    EXPECT_TRUE(testsupport::waitUntil([] { return StoreWork::underWay(); }));
    askedToEnd = true;
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return waited.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    const auto [error, took] = waited.get();
    SqliteConnection::giveUpWaitsWhen(nullptr);
    ASSERT_TRUE(error.has_value());
    EXPECT_TRUE(error->is(StoreError::busy));
    // Long before its wait (20 s) would have run out.
    EXPECT_LT(took, (*waiter)->lockWait() / 2);
    EXPECT_FALSE(StoreWork::underWay());
    *holding = SqliteStatement();
    auto free = SqliteTransaction::begin(**waiter, SqliteTransaction::Kind::write);
    EXPECT_TRUE(free);
}

TEST(SqliteTransaction, WritesStayOnlyWhenCommitted) {
    const QString path = QDir(testsupport::makeTempDir()).filePath(QStringLiteral("t.sqlite"));
    auto writer = SqliteConnection::open(path);
    auto reader = SqliteConnection::open(path);
    ASSERT_TRUE(writer && reader);
    ASSERT_TRUE((*writer)->exec("CREATE TABLE t (v INTEGER)"));
    {
        auto transaction = SqliteTransaction::begin(**writer, SqliteTransaction::Kind::write);
        ASSERT_TRUE(transaction);
        ASSERT_TRUE((*writer)->exec("INSERT INTO t VALUES (1)"));
        EXPECT_TRUE((*writer)->inTransaction());
        // A second writer cannot start while this one holds the write lock.
        ASSERT_TRUE((*reader)->exec("PRAGMA busy_timeout = 0"));
        EXPECT_FALSE(SqliteTransaction::begin(**reader, SqliteTransaction::Kind::write));
        // Left without a commit: rolled back.
    }
    EXPECT_FALSE((*writer)->inTransaction());
    EXPECT_EQ(rowCount(**writer), 0);
    {
        auto transaction = SqliteTransaction::begin(**writer, SqliteTransaction::Kind::write);
        ASSERT_TRUE(transaction);
        ASSERT_TRUE((*writer)->exec("INSERT INTO t VALUES (2)"));
        SqliteTransaction moved = std::move(*transaction);
        EXPECT_FALSE(transaction->isActive());
        EXPECT_TRUE(moved.isActive());
        EXPECT_TRUE(moved.commit());
        EXPECT_FALSE(moved.isActive());
        EXPECT_TRUE(moved.commit()); // nothing left to end
    }
    EXPECT_EQ(rowCount(**reader), 1);
    {
        // A read transaction keeps its snapshot while another connection writes.
        auto reading = SqliteTransaction::begin(**reader, SqliteTransaction::Kind::read);
        ASSERT_TRUE(reading);
        EXPECT_EQ(rowCount(**reader), 1);
        ASSERT_TRUE((*writer)->exec("INSERT INTO t VALUES (3)"));
        EXPECT_EQ(rowCount(**reader), 1);
        EXPECT_TRUE(reading->commit());
        EXPECT_EQ(rowCount(**reader), 2);
    }
}

TEST(UndoPoint, UndoesWhatCameAfterItUnlessKeptOrSaved) {
    Store store = openStore();
    on(store, [&] {
        auto& context = *store.context;
        auto book = insertBook(context, QStringLiteral("B"), QStringLiteral("Saved"));
        ASSERT_TRUE(context.save());

        {
            UndoPoint point(context);
            book->setValue(BookKeys::title, QStringLiteral("Left at the scope's end"));
        }
        EXPECT_EQ(title(book), QStringLiteral("Saved"));
        EXPECT_FALSE(context.hasChanges());

        const QVariant pages = book->value(BookKeys::pages);
        {
            UndoPoint outer(context);
            book->setValue(BookKeys::title, QStringLiteral("Outer"));
            {
                UndoPoint inner(context);
                book->setValue(BookKeys::pages, qint64(7));
                inner.keep();
            }
            EXPECT_EQ(book->value(BookKeys::pages).toLongLong(), 7);
            outer.rollback(); // takes the kept inner changes along
            EXPECT_EQ(title(book), QStringLiteral("Saved"));
            EXPECT_EQ(book->value(BookKeys::pages), pages);
            EXPECT_FALSE(context.hasChanges());
        }

        {
            // A failing save undoes only what came after the point; what came before stays for later.
            book->setValue(BookKeys::title, QStringLiteral("Before the point"));
            UndoPoint point(context);
            auto bad = insertBook(context, QStringLiteral("X"), QStringLiteral("Bad"));
            bad->setValue(BookKeys::pages, QStringLiteral("not a number"));
            auto saved = point.save();
            ASSERT_FALSE(saved);
            EXPECT_TRUE(saved.error().is(StoreError::invalidValue));
            EXPECT_EQ(bad->managedObjectContext(), nullptr); // the insertion is undone
            EXPECT_EQ(title(book), QStringLiteral("Before the point"));
        }
        EXPECT_EQ(title(book), QStringLiteral("Before the point"));
        ASSERT_TRUE(context.save());

        {
            // After a save inside its scope, the outer point undoes what is still unsaved.
            book->setValue(BookKeys::pages, qint64(1)); // before the point, saved below
            UndoPoint outer(context);
            book->setValue(BookKeys::rating, 4.5);
            ASSERT_TRUE(context.save());
            book->setValue(BookKeys::title, QStringLiteral("After the save"));
        }
        EXPECT_EQ(title(book), QStringLiteral("Before the point"));
        EXPECT_EQ(book->value(BookKeys::pages).toLongLong(), 1);
        EXPECT_EQ(book->value(BookKeys::rating).toDouble(), 4.5);
        EXPECT_FALSE(context.hasChanges());
    });
}

// Damage found while a write transaction is open (by another connection, or the check of the whole file on
// another thread) keeps what the transaction wrote out of the file: it is rolled back, not committed, and
// neither the file nor its log changes; a transaction that only read ends as usual.
TEST(SqliteTransaction, AWriteOpenWhenDamageIsFoundIsRolledBack) {
    const QString path = QDir(testsupport::makeTempDir()).filePath(QStringLiteral("t.sqlite"));
    auto writer = SqliteConnection::open(path);
    ASSERT_TRUE(writer && (*writer)->exec("CREATE TABLE t (v INTEGER); INSERT INTO t VALUES (1);"));
    const auto bytes = [&path](const QString& suffix) {
        QFile file(path + suffix);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    auto transaction = SqliteTransaction::begin(**writer, SqliteTransaction::Kind::write);
    ASSERT_TRUE(transaction);
    ASSERT_TRUE((*writer)->exec("INSERT INTO t VALUES (2)"));
    const QByteArray file = bytes({});
    const QByteArray log = bytes(QStringLiteral("-wal"));
    StoreDamage::report(path, QStringLiteral("found elsewhere"));
    auto committed = transaction->commit();
    ASSERT_FALSE(committed);
    EXPECT_TRUE(committed.error().is(StoreError::damaged));
    EXPECT_FALSE((*writer)->inTransaction());
    EXPECT_EQ(rowCount(**writer), 1);
    EXPECT_EQ(bytes({}), file);
    EXPECT_EQ(bytes(QStringLiteral("-wal")), log);

    auto read = SqliteTransaction::begin(**writer, SqliteTransaction::Kind::read);
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->commit());
}

// A write checks the pages it changes as it reads them: a leaf whose other records run past its end (damaged
// beside the record being changed) is found, the file is named as damaged and nothing is written back,
// whether or not a read of the record came before it (through the mapped file, or through the cache, whose
// pages the write does not take as checked). The record itself is whole, and a read of it finds nothing: what
// refuses the write is the write's own check.
TEST(SqliteTransaction, AWriteRefusesALeafDamagedBesideTheRecordItChanges) {
    const struct {
        const char* label;
        const char* readBefore; // the connection's setting for it; none for no read
    } cases[] = {
        {"no read before", nullptr},
        {"a read of the mapped file before", ""},
        {"a read through the cache before", "PRAGMA mmap_size=0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const QString path = QDir(testsupport::makeTempDir()).filePath(QStringLiteral("t.sqlite"));
        {
            auto maker = SqliteConnection::open(path);
            ASSERT_TRUE(maker);
            // Records of 204 bytes (a length of two bytes), some fifteen a leaf.
            ASSERT_TRUE((*maker)->exec(
                "CREATE TABLE t (k INTEGER PRIMARY KEY, v TEXT); "
                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 60) "
                "INSERT INTO t SELECT i, hex(zeroblob(100)) FROM n; PRAGMA wal_checkpoint(TRUNCATE);"));
        }
        ASSERT_TRUE(damageLeafBeside(path, 30));
        auto connection = SqliteConnection::open(path);
        ASSERT_TRUE(connection);
        if (c.readBefore) {
            ASSERT_TRUE((*connection)->exec(c.readBefore));
            auto reading = SqliteTransaction::begin(**connection, SqliteTransaction::Kind::read);
            ASSERT_TRUE(reading);
            auto value = (*connection)->prepare("SELECT v FROM t WHERE k = 30");
            ASSERT_TRUE(value && value->step().value_or(false));
            EXPECT_EQ(value->text(0).size(), 200);
            *value = SqliteStatement();
            EXPECT_TRUE(reading->commit());
            ASSERT_FALSE(StoreDamage::isDamaged(path));
        }
        const QByteArray before = bytesOf(path);
        auto writing = SqliteTransaction::begin(**connection, SqliteTransaction::Kind::write);
        ASSERT_TRUE(writing);
        auto changed = (*connection)->exec("UPDATE t SET v = 'changed' WHERE k = 30");
        ASSERT_FALSE(changed);
        EXPECT_TRUE(changed.error().is(StoreError::damaged)) << changed.error().message().toStdString();
        EXPECT_FALSE(writing->commit());
        EXPECT_TRUE(StoreDamage::isDamaged(path));
        connection->reset();
        EXPECT_EQ(bytesOf(path), before);
        EXPECT_EQ(QFileInfo(path + QStringLiteral("-wal")).size(), 0);
    }
}
