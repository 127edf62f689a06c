#include "PersistenceTestSupport.h"

#include "platform/core/Clock.h"
#include "platform/core/TerminationSignals.h"
#include "platform/core/UserDefaults.h"
#include "platform/store/SqliteConnection.h"
#include "platform/store/StoreCheckRecord.h"
#include "platform/store/StoreDamage.h"
#include "platform/store/StoreDamageRecord.h"
#include "platform/store/StoreIntegrityCheck.h"
#include "platform/store/StoreWork.h"
#include "support/TestEnvironment.h"

#include <sqlite3.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimeZone>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <future>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

using namespace shelvara;
using namespace persistencetest;
using platform::StoreIntegrityCheck;

namespace {

QString storeIn(const QString& folder) {
    return folder + u"/library.sqlite"_qs;
}

// The bytes of the file and its log as they are now (the log missing and the log empty read alike).
QByteArray filesDigest(const QString& path) {
    const QString log = path + u"-wal"_qs;
    return fileDigest(path) + '/' + (QFileInfo(log).size() > 0 ? fileDigest(log) : QByteArray());
}

} // namespace

TEST(WholeFileCheck, NamesEachKindOfDamageAndPassesTheWholeLibrary) {
    const QString whole = testsupport::makeTempDir();
    copyLibraryToDamage(whole);
    EXPECT_EQ(StoreIntegrityCheck(storeIn(whole)).run(), StoreIntegrityCheck::Outcome::sound);
    EXPECT_FALSE(platform::StoreDamage::isDamaged(storeIn(whole)));

    for (const DamageKind& kind : damageKinds()) {
        SCOPED_TRACE(kind.label);
        const QString folder = testsupport::makeTempDir();
        copyLibraryToDamage(folder);
        const QString path = storeIn(folder);
        kind.make(path);
        const QByteArray damaged = filesDigest(path);
        EXPECT_EQ(StoreIntegrityCheck(path).run(), StoreIntegrityCheck::Outcome::damaged);
        const auto report = platform::StoreDamage::find(path);
        ASSERT_TRUE(report.has_value());
        EXPECT_FALSE(report->detail.isEmpty());
        EXPECT_EQ(filesDigest(path), damaged);
    }
}

TEST(WholeFileCheck, WaitsBetweenTablesAndEndsWhenStopped) {
    const QString folder = testsupport::makeTempDir();
    copyLibraryToDamage(folder);
    StoreIntegrityCheck check(storeIn(folder));
    std::promise<void> entered;
    std::promise<void> release;
    auto released = release.get_future().share();
    std::atomic<int> tables{0};
    check.setBetweenTables([&] {
        if (tables++ == 1) {
            entered.set_value();
            released.wait();
        }
    });
    auto outcome = std::async(std::launch::async, [&] { return check.run(); });
    // Held back before its second table, the check reads nothing until let go, and then ends at once.
    ASSERT_EQ(entered.get_future().wait_for(testsupport::patience), std::future_status::ready);
    EXPECT_EQ(outcome.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
    check.stop();
    release.set_value();
    ASSERT_EQ(outcome.wait_for(testsupport::patience), std::future_status::ready);
    EXPECT_EQ(outcome.get(), StoreIntegrityCheck::Outcome::stopped);
    EXPECT_EQ(tables.load(), 2);
    EXPECT_FALSE(platform::StoreDamage::isDamaged(storeIn(folder)));

    // A whole check may be held back before each table (the list of tables first) and before its pass over
    // the owners of every page.
    auto connection = platform::SqliteConnection::openReadOnly(storeIn(folder));
    ASSERT_TRUE(connection);
    auto count =
        (*connection)->prepare("SELECT count(*) FROM sqlite_schema WHERE type = 'table' AND rootpage > 0");
    ASSERT_TRUE(count && count->step().value_or(false));
    StoreIntegrityCheck whole(storeIn(folder));
    int holds = 0;
    whole.setBetweenTables([&] { ++holds; });
    EXPECT_EQ(whole.run(), StoreIntegrityCheck::Outcome::sound);
    EXPECT_EQ(holds, count->int64(0) + 2);
}

TEST(WholeFileCheck, APassHoldsForADayForThatFileOnly) {
    platform::UserDefaults record(testsupport::makeTempDir() + u"/preferences.json"_qs);
    const QDateTime now(QDate(2026, 3, 10), QTime(9, 0), QTimeZone::utc());
    // A pass is kept for the file itself: two files of their own.
    const QString libraries = testsupport::makeTempDir() + u"/libraries"_qs;
    for (const QString& name : {u"one"_qs, u"two"_qs}) {
        ASSERT_TRUE(QDir().mkpath(libraries + u'/' + name));
        QFile file(libraries + u'/' + name + u"/library.sqlite"_qs);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const QString path = libraries + u"/one/library.sqlite"_qs;
    EXPECT_TRUE(platform::StoreCheckRecord::isDue(record, path, now));
    const struct {
        const char* label;
        QDateTime passed;
        const char* file;
        bool due;
    } cases[] = {
        {"an hour before", now.addSecs(-3600), "/one/library.sqlite", false},
        {"just under a day before", now.addSecs(-24 * 3600 + 1), "/one/library.sqlite", false},
        {"a day before", now.addSecs(-24 * 3600), "/one/library.sqlite", true},
        {"a pass of another library", now.addSecs(-60), "/two/library.sqlite", true},
        {"a pass after now (the clock was set back)", now.addSecs(3600), "/one/library.sqlite", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        platform::UserDefaults fresh(testsupport::makeTempDir() + u"/preferences.json"_qs);
        platform::StoreCheckRecord::notePassed(fresh, libraries + QString::fromLatin1(c.file), c.passed);
        // Read back as the next start reads it.
        platform::UserDefaults next(fresh.filePath());
        EXPECT_EQ(platform::StoreCheckRecord::isDue(next, path, now), c.due);
    }
}

// An import's books go into the file in one bulk insert: a damage that no statement has met yet is found by
// the check that runs first (the file has not passed one today), and nothing is stored.
TEST(WholeFileCheck, AnImportStoresNothingIntoADamagedLibrary) {
    for (const DamageKind& kind : damageKinds()) {
        SCOPED_TRACE(kind.label);
        const QString folder = useFreshGroupContainer();
        copyLibraryToDamage(folder);
        const QString path = storeIn(folder);
        kind.make(path);
        const QByteArray damaged = filesDigest(path);
        {
            auto service = std::make_shared<DataPersistorService>();
            if (auto opened = service->openStore(); !opened) {
                // Met by the open already.
                EXPECT_TRUE(opened.error().is(DataPersistorServiceError::storeDamaged));
            } else {
                Library library = Library::openCurrent();
                QList<Book> books;
                for (int i = 0; i < 30; ++i)
                    books.append(makeBook(u"N"_qs + QString::number(i), u"New "_qs + QString::number(i)));
                auto imported = await<ImportResponse>([&](auto done) { library.books->insert(books, done); });
                ASSERT_FALSE(imported);
                EXPECT_TRUE(imported.error().message().contains(u"is damaged"_qs))
                    << imported.error().message().toStdString();
            }
        }
        EXPECT_TRUE(platform::StoreDamage::isDamaged(path));
        EXPECT_EQ(filesDigest(path), damaged);
        // Recorded beside the file for every program's later runs.
        EXPECT_EQ(platform::StoreDamageRecord::read(path).kind, platform::StoreDamageRecord::Kind::damaged);
    }
}

// Damage recorded beside the library by an earlier run (as StoreDamage records what it is told) is known at
// the next open: a service that writes checks the whole file before the open writes anything and opens the
// store only once it passes (then the record goes, what stood in its place too unless it is a folder, and the
// day's pass is noted); one that only reads takes a record as damage found, and does not check. A record that
// another user owns is no record to either. A refused open leaves the files byte for byte as they were.
TEST(WholeFileCheck, DamageRecordedByAnEarlierRunIsKnownAtTheNextOpen) {
    using Access = DataPersistorService::Access;
    using platform::StoreDamageRecord;
    enum class Place { record, garbage, folder, othersRecord };
    const struct Case {
        const char* label;
        bool damaged;
        Place place;
        Access access;
        bool opens;
        bool libraryMovedAway = false;
    } cases[] = {
        {"a damaged library, a writer", true, Place::record, Access::readWrite, false},
        {"a damaged library, a reader", true, Place::record, Access::readOnly, false},
        {"a restored library, a writer", false, Place::record, Access::readWrite, true},
        {"a restored library, a reader (until a writer checked it)", false, Place::record, Access::readOnly,
         false},
        {"a damaged library, garbage in the record's place, a writer", true, Place::garbage,
         Access::readWrite, false},
        {"a restored library, garbage in the record's place, a writer", false, Place::garbage,
         Access::readWrite, true},
        {"a restored library, garbage in the record's place, a reader", false, Place::garbage,
         Access::readOnly, true},
        {"a restored library, a folder in the record's place, a writer", false, Place::folder,
         Access::readWrite, true},
        {"a library moved away, a writer", false, Place::record, Access::readWrite, true, true},
        // Whatever it says, a record that another user owns is not trusted.
        {"a restored library, another user's record, a reader", false, Place::othersRecord, Access::readOnly,
         true},
        {"a restored library, another user's record, a writer", false, Place::othersRecord, Access::readWrite,
         true},
    };
    const DamageKind* hidden = nullptr; // a damage that neither the open nor a read of the books meets
    for (const DamageKind& kind : damageKinds())
        if (!kind.aChangeOfTheBookMeetsIt)
            hidden = &kind;
    ASSERT_NE(hidden, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        if (c.place == Place::othersRecord && ::geteuid() != 0) {
            std::printf("[ skipped  ] %s: only the superuser can make one\n", c.label);
            continue;
        }
        const QString folder = useFreshGroupContainer();
        const QString path = storeIn(folder);
        if (c.libraryMovedAway) {
            ASSERT_TRUE(QDir().mkpath(folder));
        } else {
            copyLibraryToDamage(folder);
        }
        if (c.damaged)
            hidden->make(path);
        const QString record = StoreDamageRecord::pathFor(path);
        switch (c.place) {
        case Place::record:
            ASSERT_TRUE(StoreDamageRecord::write(path, platform::Clock::now(), u"bad cell"_qs));
            break;
        case Place::garbage: {
            QFile file(record);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write("\x01 garbage") > 0);
            break;
        }
        case Place::folder:
            ASSERT_TRUE(QDir().mkpath(record));
            break;
        case Place::othersRecord:
            ASSERT_TRUE(StoreDamageRecord::write(path, platform::Clock::now(), u"bad cell"_qs));
            ASSERT_EQ(::chown(QFile::encodeName(record).constData(), 65534, 65534), 0);
            break;
        }
        const QByteArray before = filesDigest(path);
        auto service = std::make_shared<DataPersistorService>(c.access);
        const platform::VoidResult opened = service->openStore();
        EXPECT_EQ(bool(opened), c.opens) << (opened ? "" : opened.error().message().toStdString());
        if (!opened) {
            EXPECT_TRUE(opened.error().is(DataPersistorServiceError::storeDamaged));
            EXPECT_TRUE(platform::StoreDamage::isDamaged(path));
            EXPECT_EQ(filesDigest(path), before);
            EXPECT_NE(StoreDamageRecord::read(path).kind, StoreDamageRecord::Kind::none);
            continue;
        }
        if (c.access == Access::readOnly) {
            EXPECT_EQ(StoreDamageRecord::read(path).kind, StoreDamageRecord::Kind::unreadable);
            continue;
        }
        EXPECT_EQ(QFileInfo(record).isDir(), c.place == Place::folder);
        EXPECT_EQ(QFileInfo::exists(record), c.place == Place::folder);
        if (c.place != Place::folder) {
            EXPECT_FALSE(platform::StoreCheckRecord::isDue(platform::UserDefaults::standard(), path));
        }
        // Writes are done again.
        Library library = Library::openCurrent();
        auto imported = await<ImportResponse>(
            [&](auto done) { library.books->insert({makeBook(u"N1"_qs, u"New"_qs)}, done); });
        ASSERT_TRUE(imported) << imported.error().message().toStdString();
        EXPECT_EQ(imported->success, 1);
        EXPECT_FALSE(platform::StoreDamage::isDamaged(path));
    }
}

// A condition that stops the check (a request to end the program) is looked at from a thread of its own: it
// is seen while the check waits between tables, as within one of SQLite's steps (the walk of a whole table),
// where the check's own looks do not come.
TEST(WholeFileCheck, ACheckEndsOnceItsStopConditionHolds) {
    const QString folder = testsupport::makeTempDir();
    copyLibraryToDamage(folder);
    StoreIntegrityCheck check(storeIn(folder));
    std::atomic<bool> asked{false};
    check.setStopWhen([&] { return asked.load(); });
    std::atomic<int> tables{0};
    check.setBetweenTables([&] {
        // Asked before the second table; the check goes on until the condition is seen.
        if (tables++ == 1) {
            asked = true;
            testsupport::waitUntil([&] { return check.stopped(); }, testsupport::patience);
        }
    });
    EXPECT_EQ(check.run(), StoreIntegrityCheck::Outcome::stopped);
    EXPECT_EQ(tables.load(), 2);

    // Asked before it begins, it reads nothing.
    StoreIntegrityCheck early(storeIn(folder));
    early.setStopWhen([] { return true; });
    early.setBetweenTables([&] { ADD_FAILURE() << "a table was begun"; });
    EXPECT_EQ(early.run(), StoreIntegrityCheck::Outcome::stopped);
}

// The check an import runs first reads on a connection of its own, not on the store's queue that every
// repository shares: it runs to its end while that queue is held by other work, and a damage it finds fails
// the import without waiting for the queue. A sound file lets the import store its books afterwards.
TEST(WholeFileCheck, AnImportsCheckDoesNotHoldTheStoresQueue) {
    for (const bool damaged : {true, false}) {
        SCOPED_TRACE(damaged ? "a damaged library" : "a sound library");
        const QString folder = useFreshGroupContainer();
        copyLibraryToDamage(folder);
        const QString path = storeIn(folder);
        if (damaged)
            for (const DamageKind& kind : damageKinds())
                if (QByteArray(kind.label).contains("index of the books"))
                    kind.make(path);
        ASSERT_TRUE(platform::StoreCheckRecord::isDue(platform::UserDefaults::standard(), path));
        Library library = Library::openCurrent();
        // Another screen's work, on the store's queue, until let go.
        std::promise<void> release;
        auto released = release.get_future().share();
        library.service->privateManagedObjectContext()->perform([released] { released.wait(); });
        auto answer = std::make_shared<std::promise<platform::Result<ImportResponse>>>();
        auto answered = answer->get_future();
        library.books->insert(
            {makeBook(u"N1"_qs, u"New"_qs)},
            [answer](platform::Result<ImportResponse> response) { answer->set_value(response); });
        const bool checked = testsupport::waitUntil(
            [&] {
                return platform::StoreDamage::isDamaged(path) ||
                       !platform::StoreCheckRecord::isDue(platform::UserDefaults::standard(), path);
            },
            testsupport::patience);
        if (damaged) {
            EXPECT_EQ(answered.wait_for(testsupport::patience), std::future_status::ready);
        }
        release.set_value();
        ASSERT_TRUE(checked);
        ASSERT_EQ(answered.wait_for(testsupport::patience), std::future_status::ready);
        const auto response = answered.get();
        EXPECT_EQ(platform::StoreDamage::isDamaged(path), damaged);
        if (damaged) {
            ASSERT_FALSE(response);
            EXPECT_TRUE(response.error().message().contains(u"is damaged"_qs));
        } else {
            ASSERT_TRUE(response) << response.error().message().toStdString();
            EXPECT_EQ(response->success, 1);
        }
    }
}

using WholeFileCheckDeathTest = ::testing::Test;

// An import asked to end (the request is heard once in a process's life, so the import runs in a process of
// its own) does not wait for its check: the check stops, finds nothing, and the import stores nothing.
TEST_F(WholeFileCheckDeathTest, AnImportAskedToEndDoesNotWaitForItsCheck) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const QString folder = useFreshGroupContainer();
            copyLibraryToDamage(folder);
            const QString path = storeIn(folder);
            for (const DamageKind& kind : damageKinds())
                if (QByteArray(kind.label).contains("index of the books"))
                    kind.make(path);
            Library library = Library::openCurrent();
            platform::TerminationSignals::quitOnTermination(*QCoreApplication::instance(), [] {});
            ::raise(SIGTERM);
            const auto response = await<ImportResponse>(
                [&](auto done) { library.books->insert({makeBook(u"N1"_qs, u"New"_qs)}, done); });
            const bool stopped = response && response->success == 0 && response->failure == 1 &&
                                 !platform::StoreDamage::isDamaged(path) &&
                                 platform::StoreCheckRecord::isDue(platform::UserDefaults::standard(), path);
            std::fprintf(stderr, "answered %s\n", response ? "as stopped" : "with an error");
            ::_exit(stopped ? 0 : 1);
        },
        testing::ExitedWithCode(0), "answered");
}

// Damage recorded beside the library makes a writer's open check the whole file first. A request to end that
// comes while that check runs (held up here by another connection that keeps the file to itself, so that the
// check cannot be done before the request) stops the check, and the open with it: a stopped check is no pass.
// The record stays as it was (the next run checks again, and refuses the damaged file), no pass is noted for
// the day, and nothing is written. The request is heard once in a process's life: the open runs in a process
// of its own.
TEST_F(WholeFileCheckDeathTest, AnEndDuringTheCheckAtTheOpenKeepsTheRecordAndNotesNoPass) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const QString folder = useFreshGroupContainer();
            copyLibraryToDamage(folder);
            const QString path = storeIn(folder);
            for (const DamageKind& kind : damageKinds())
                if (!kind.aChangeOfTheBookMeetsIt)
                    kind.make(path);
            ASSERT_TRUE(platform::StoreDamageRecord::write(path, platform::Clock::now(), u"bad cell"_qs));
            const platform::StoreDamageRecord::Reading record = platform::StoreDamageRecord::read(path);
            const QByteArray before = filesDigest(path);
            // Another connection keeps the file to itself: the check waits at its first read.
            sqlite3* holder = nullptr;
            ASSERT_EQ(
                sqlite3_open_v2(QFile::encodeName(path).constData(), &holder, SQLITE_OPEN_READWRITE, nullptr),
                SQLITE_OK);
            ASSERT_EQ(sqlite3_exec(holder,
                                   "PRAGMA locking_mode=EXCLUSIVE; SELECT count(*) FROM sqlite_schema;",
                                   nullptr, nullptr, nullptr),
                      SQLITE_OK);
            // As the programs have it: once asked to end, no wait for another connection holds them.
            platform::SqliteConnection::giveUpWaitsWhen(&platform::TerminationSignals::received);
            auto service = std::make_shared<DataPersistorService>();
            auto opening = std::async(std::launch::async, [&service] { return service->openStore(); });
            const auto deadline = std::chrono::steady_clock::now() + testsupport::patience;
            bool waited = false;
            while (!(waited = platform::StoreWork::underWay()) &&
                   opening.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready &&
                   std::chrono::steady_clock::now() < deadline) {
            }
            platform::TerminationSignals::request();
            const platform::VoidResult opened = opening.get();
            const platform::StoreDamageRecord::Reading after = platform::StoreDamageRecord::read(path);
            const bool stopped = !opened && opened.error().is(DataPersistorServiceError::storeCheckStopped);
            const bool kept =
                after.kind == platform::StoreDamageRecord::Kind::damaged && after.isSameEntryAs(record);
            const bool noPass =
                platform::StoreCheckRecord::isDue(platform::UserDefaults::standard(), path) &&
                platform::StoreCheckRecord::isDue(
                    platform::UserDefaults(platform::UserDefaults::standard().filePath()), path);
            const bool untouched = filesDigest(path) == before;
            std::fprintf(stderr, "waited %d, %s, record kept %d, no pass %d, untouched %d\n", int(waited),
                         opened ? "opened" : qPrintable(opened.error().message()), int(kept), int(noPass),
                         int(untouched));
            ::_exit(waited && stopped && kept && noPass && untouched ? 0 : 1);
        },
        testing::ExitedWithCode(0),
        "waited 1, .*asked to end during its check, record kept 1, no pass 1, untouched 1");
}
