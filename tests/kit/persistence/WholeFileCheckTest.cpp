#include "PersistenceTestSupport.h"

#include "platform/core/UserDefaults.h"
#include "platform/store/StoreCheckRecord.h"
#include "platform/store/StoreDamage.h"
#include "platform/store/StoreIntegrityCheck.h"
#include "support/TestEnvironment.h"

#include <QFile>
#include <QFileInfo>
#include <QTimeZone>
#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <thread>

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
    ASSERT_EQ(entered.get_future().wait_for(std::chrono::seconds(60)), std::future_status::ready);
    EXPECT_EQ(outcome.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
    check.stop();
    release.set_value();
    ASSERT_EQ(outcome.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    EXPECT_EQ(outcome.get(), StoreIntegrityCheck::Outcome::stopped);
    EXPECT_EQ(tables.load(), 2);
    EXPECT_FALSE(platform::StoreDamage::isDamaged(storeIn(folder)));
}

TEST(WholeFileCheck, APassHoldsForADayForThatFileOnly) {
    platform::UserDefaults record(testsupport::makeTempDir() + u"/preferences.json"_qs);
    const QDateTime now(QDate(2026, 3, 10), QTime(9, 0), QTimeZone::utc());
    const QString path = u"/libraries/one/library.sqlite"_qs;
    EXPECT_TRUE(platform::StoreCheckRecord::isDue(record, path, now));
    const struct {
        const char* label;
        QDateTime passed;
        const char* file;
        bool due;
    } cases[] = {
        {"an hour before", now.addSecs(-3600), "/libraries/one/library.sqlite", false},
        {"just under a day before", now.addSecs(-24 * 3600 + 1), "/libraries/one/library.sqlite", false},
        {"a day before", now.addSecs(-24 * 3600), "/libraries/one/library.sqlite", true},
        {"a pass of another library", now.addSecs(-60), "/libraries/two/library.sqlite", true},
        {"a pass after now (the clock was set back)", now.addSecs(3600), "/libraries/one/library.sqlite",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        platform::UserDefaults fresh(testsupport::makeTempDir() + u"/preferences.json"_qs);
        platform::StoreCheckRecord::notePassed(fresh, QString::fromLatin1(c.file), c.passed);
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
    }
}
