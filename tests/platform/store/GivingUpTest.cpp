// A program asked to end gives up its store work (SqliteConnection::giveUpWaitsWhen): a statement under way
// ends at SQLite's next look, whatever it was doing, while a connection that waits through the give-up (the
// end's own copy of the log into the file) runs its statements and its waits for readers to their end.

#include "StoreTestModel.h"

#include "platform/store/PersistentStoreCoordinator.h"
#include "platform/store/SqliteConnection.h"
#include "platform/store/SqliteTransaction.h"
#include "platform/store/StoreError.h"
#include "platform/store/StoreWork.h"
#include "support/TestEnvironment.h"

#include <sqlite3.h>

#include <QDir>
#include <atomic>
#include <chrono>
#include <future>
#include <gtest/gtest.h>

using namespace platform;
using namespace storetest;

namespace {

std::atomic<bool> askedToEnd{false};

// Waits are given up once askedToEnd holds, for as long as it lives.
class GivingUp {
public:
    GivingUp() {
        askedToEnd = false;
        SqliteConnection::giveUpWaitsWhen([] { return askedToEnd.load(); });
    }
    ~GivingUp() {
        SqliteConnection::giveUpWaitsWhen(nullptr);
        askedToEnd = false;
    }
    GivingUp(const GivingUp&) = delete;
    GivingUp& operator=(const GivingUp&) = delete;
};

// tick(x) answers x and counts its calls: how far a statement has gone.
void addTick(SqliteConnection& connection, std::atomic<qint64>& ticks) {
    ASSERT_EQ(sqlite3_create_function_v2(
                  connection.handle(), "tick", 1, SQLITE_UTF8, &ticks,
                  [](sqlite3_context* context, int, sqlite3_value** arguments) {
                      ++*static_cast<std::atomic<qint64>*>(sqlite3_user_data(context));
                      sqlite3_result_value(context, arguments[0]);
                  },
                  nullptr, nullptr, nullptr),
              SQLITE_OK);
}

// One step of the statement on a thread of its own: its row's first column, or the error.
std::future<Result<qint64>> stepElsewhere(SqliteConnection& connection, const QByteArray& sql) {
    return std::async(std::launch::async, [&connection, sql]() -> Result<qint64> {
        auto statement = connection.prepare(sql);
        if (!statement)
            return fail(statement.error());
        auto row = statement->step();
        if (!row)
            return fail(row.error());
        return statement->int64(0);
    });
}

bool isReady(const std::future<Result<qint64>>& pending) {
    return pending.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

} // namespace

// A statement that would run for ever (a count of an endless series, one step of SQLite's) goes on while the
// program is not asked to end, and ends once it is: the connection is usable again afterwards. On a
// connection that waits through the give-up, a long statement begun after the request runs to its end.
TEST(GivingUp, AStatementUnderWayEndsOnceWaitsAreGivenUpUnlessItsConnectionWaitsThrough) {
    GivingUp givingUp;
    const QString path = QDir(testsupport::makeTempDir()).filePath(QStringLiteral("t.sqlite"));
    auto connection = SqliteConnection::open(path);
    ASSERT_TRUE(connection);
    std::atomic<qint64> ticks{0};
    addTick(**connection, ticks);

    auto endless = stepElsewhere(
        **connection,
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) SELECT count(tick(i)) FROM n");
    // A test that fails does not wait for ever for the statement.
    struct Interrupted {
        SqliteConnection& connection;
        ~Interrupted() { sqlite3_interrupt(connection.handle()); }
    } interrupted{**connection};
    // Long past the first of SQLite's looks (every few thousand of its steps), it still runs.
    ASSERT_TRUE(testsupport::waitUntil([&] { return ticks.load() > 200000 || isReady(endless); }));
    ASSERT_FALSE(isReady(endless)) << "the statement ended before the request";
    askedToEnd = true;
    ASSERT_TRUE(testsupport::waitUntil([&] { return isReady(endless); }))
        << "the statement ran on after the request";
    const Result<qint64> ended = endless.get();
    ASSERT_FALSE(ended);
    EXPECT_TRUE(ended.error().message().contains(u"the program was ending"_qs))
        << ended.error().message().toStdString();
    askedToEnd = false;
    auto again = stepElsewhere(**connection, "SELECT count(*) FROM (SELECT 1 UNION ALL SELECT 2)").get();
    ASSERT_TRUE(again) << again.error().message().toStdString();
    EXPECT_EQ(*again, 2);

    // The end's own connection, asked after the request.
    askedToEnd = true;
    (*connection)->setWaitsThroughGiveUp(true);
    const qint64 before = ticks.load();
    auto whole = stepElsewhere(**connection, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                                             "WHERE i < 300000) SELECT count(tick(i)) FROM n")
                     .get();
    ASSERT_TRUE(whole) << whole.error().message().toStdString();
    EXPECT_EQ(*whole, 300000);
    EXPECT_EQ(ticks.load() - before, 300000);
}

// The end copies the log into the file on a connection of its own after the request: a reader of another
// program on an older state of the library holds part of the log back, and the copy waits for it (within its
// own bound) although every other wait is given up, then copies the whole log.
TEST(GivingUp, TheEndsCopyOfTheLogWaitsForAReaderAfterTheRequest) {
    GivingUp givingUp;
    Store store = openStore();
    on(store, [&] {
        insertBook(*store.context, QStringLiteral("B1"), QStringLiteral("Before the reader"));
        ASSERT_TRUE(store.context->save());
    });
    auto reader = SqliteConnection::openReadOnly(store.path);
    ASSERT_TRUE(reader);
    std::optional<SqliteTransaction> reading;
    {
        auto begun = SqliteTransaction::begin(**reader, SqliteTransaction::Kind::read);
        ASSERT_TRUE(begun);
        reading.emplace(std::move(*begun));
        ASSERT_TRUE((*reader)->exec("SELECT count(*) FROM sqlite_schema"));
    }
    on(store, [&] {
        insertBook(*store.context, QStringLiteral("B2"), QStringLiteral("After the reader"));
        ASSERT_TRUE(store.context->save());
    });
    ASSERT_FALSE(StoreWork::underWay());

    askedToEnd = true;
    auto copied = std::async(std::launch::async, [&store] {
        return store.coordinator->copyLogIntoFile(
            std::chrono::duration_cast<std::chrono::milliseconds>(testsupport::patience));
    });
    // The copy waits for the reader (a wait is store work under way), and is not given up.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        return StoreWork::underWay() || copied.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    }));
    ASSERT_EQ(copied.wait_for(std::chrono::seconds(0)), std::future_status::timeout)
        << "the copy did not wait for the reader";
    ASSERT_TRUE(reading->commit());
    ASSERT_EQ(copied.wait_for(testsupport::patience), std::future_status::ready);
    EXPECT_EQ(copied.get(), PersistentStoreCoordinator::LogCopy::whole);
}
