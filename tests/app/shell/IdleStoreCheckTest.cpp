#include "app/shell/startup/IdleStoreCheck.h"
#include "kit/persistence/PersistenceTestSupport.h"
#include "platform/core/Clock.h"
#include "platform/core/UserDefaults.h"
#include "platform/store/SqliteConnection.h"
#include "platform/store/StoreCheckRecord.h"
#include "platform/store/StoreDamage.h"
#include "platform/store/StoreDamageRecord.h"
#include "platform/store/StoreWork.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QThread>
#include <QTimeZone>
#include <QTimer>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <sqlite3.h>
#include <thread>

using namespace shelvara;
using namespace std::chrono_literals;
using Outcome = platform::StoreIntegrityCheck::Outcome;

namespace {

// A library whose damage only a check of the whole file finds (an index entry points at the wrong book): a
// check that ran is seen by the damage it reported.
QString libraryWithHiddenDamage() {
    const QString folder = testsupport::makeTempDir();
    persistencetest::copyLibraryToDamage(folder);
    const QString path = folder + u"/library.sqlite"_qs;
    for (const persistencetest::DamageKind& kind : persistencetest::damageKinds())
        if (QByteArray(kind.label).contains("index of the books"))
            kind.make(path);
    return path;
}

QString soundLibrary() {
    const QString folder = testsupport::makeTempDir();
    persistencetest::copyLibraryToDamage(folder);
    return folder + u"/library.sqlite"_qs;
}

platform::UserDefaults freshRecord() {
    return platform::UserDefaults(testsupport::makeTempDir() + u"/preferences.json"_qs);
}

} // namespace

TEST(IdleStoreCheck, StartsOnlyOnceTheUserHasStoppedTypingForAWhile) {
    QLineEdit field;
    field.show();
    constexpr auto idle = 500ms;
    // Typing for three times the idle time: the check waits. A gap between two keys as long as the idle time
    // (a machine too busy to type; the program's timers may fire a twentieth early) rightly lets it start:
    // such a session is typed again, on a library and with a check of its own, until one has no such gap.
    QString path;
    std::unique_ptr<platform::UserDefaults> record;
    std::unique_ptr<IdleStoreCheck> check;
    std::optional<Outcome> finished;
    QElapsedTimer sinceKey;
    bool typedWithoutGap = false;
    for (int session = 0; session < 10 && !typedWithoutGap; ++session) {
        check.reset();
        path = libraryWithHiddenDamage();
        record =
            std::make_unique<platform::UserDefaults>(testsupport::makeTempDir() + u"/preferences.json"_qs);
        finished.reset();
        check = std::make_unique<IdleStoreCheck>(path, *record, idle);
        check->setFinished([&](Outcome outcome) { finished = outcome; });
        QElapsedTimer typing;
        typing.start();
        sinceKey.start();
        qint64 longestGap = 0;
        bool startedWhileTyping = false;
        QTimer keys;
        QObject::connect(&keys, &QTimer::timeout, [&] {
            longestGap = std::max(longestGap, sinceKey.restart());
            QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, u"a"_qs);
            QCoreApplication::sendEvent(&field, &press);
            startedWhileTyping = startedWhileTyping || check->hasStarted();
        });
        keys.start(20);
        ASSERT_TRUE(testsupport::waitUntil([&] { return typing.elapsed() > 3 * idle.count(); }, 60s));
        keys.stop();
        typedWithoutGap = longestGap < idle.count() * 19 / 20;
        if (typedWithoutGap) {
            EXPECT_FALSE(startedWhileTyping);
            EXPECT_FALSE(platform::StoreDamage::isDamaged(path));
        }
    }
    ASSERT_TRUE(typedWithoutGap) << "every session of typing had a gap as long as the idle time";

    // Left alone, the program checks the library, which names the damage.
    ASSERT_TRUE(testsupport::waitUntil([&] { return finished.has_value(); }, 120s));
    // (The program's timers may fire a twentieth early.)
    EXPECT_GE(sinceKey.elapsed(), idle.count() * 19 / 20);
    EXPECT_EQ(*finished, Outcome::damaged);
    EXPECT_TRUE(platform::StoreDamage::isDamaged(path));
    EXPECT_TRUE(platform::StoreCheckRecord::isDue(*record, path));
}

TEST(IdleStoreCheck, ALibraryIsCheckedAtMostOnceADay) {
    const QString path = soundLibrary();
    const struct {
        const char* label;
        std::optional<qint64> passedSecondsAgo;
        bool checks;
    } cases[] = {
        {"never checked", std::nullopt, true},
        {"passed an hour ago", 3600, false},
        {"passed a day and an hour ago", 25 * 3600, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        platform::UserDefaults record = freshRecord();
        const QDateTime now(QDate(2026, 3, 10), QTime(9, 0), QTimeZone::utc());
        const auto clock = platform::Clock::Scope::fixed(now);
        if (c.passedSecondsAgo)
            platform::StoreCheckRecord::notePassed(record, path, now.addSecs(-*c.passedSecondsAgo));
        IdleStoreCheck check(path, record, 50ms);
        std::optional<Outcome> finished;
        check.setFinished([&](Outcome outcome) { finished = outcome; });
        ASSERT_TRUE(testsupport::waitUntil([&] { return check.isSettled(); }, 120s));
        EXPECT_EQ(check.hasStarted(), c.checks);
        if (!c.checks)
            continue;
        EXPECT_EQ(finished, std::optional<Outcome>(Outcome::sound));
        // The pass is noted, for the next start.
        EXPECT_FALSE(platform::StoreCheckRecord::isDue(platform::UserDefaults(record.filePath()), path));
    }
}

TEST(IdleStoreCheck, AProgramThatEndsEarlyChecksNothingOrStopsItsCheck) {
    const QString path = libraryWithHiddenDamage();
    platform::UserDefaults record = freshRecord();
    // Ended before it was ever left alone: no check.
    {
        IdleStoreCheck check(path, record);
        testsupport::drainMainQueue();
        EXPECT_FALSE(check.hasStarted());
    }
    // Ended while a check it started at once (after an unclean end) reads the file: the check is stopped
    // and lets the file go before the object is gone; nothing is noted or reported.
    bool passed = false;
    bool told = false;
    {
        IdleStoreCheck check(path, record);
        check.setFinished([&](Outcome) { told = true; });
        check.startNow([&passed] { passed = true; });
        EXPECT_TRUE(check.hasStarted());
    }
    testsupport::drainMainQueue();
    EXPECT_FALSE(passed);
    EXPECT_FALSE(told);
    EXPECT_TRUE(platform::StoreCheckRecord::isDue(record, path));
    ASSERT_TRUE(testsupport::settle());
    // The file was let go: a writer takes its lock at once.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, "BEGIN EXCLUSIVE; ROLLBACK;", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
}

// Writes that wait for the day's pass (the planner's statistics) run once, off the main thread, after this
// program's check passed or, when the file passed one within a day, once the program is left alone; never
// after a check that found damage.
TEST(IdleStoreCheck, WritesThatWaitForAPassRunOnlyAfterOne) {
    const struct {
        const char* label;
        bool damaged;
        std::optional<qint64> passedSecondsAgo;
        bool runs;
    } cases[] = {
        {"a sound library never checked", false, std::nullopt, true},
        {"a library that passed an hour ago", false, 3600, true},
        {"a damaged library never checked", true, std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const QString path = c.damaged ? libraryWithHiddenDamage() : soundLibrary();
        platform::UserDefaults record = freshRecord();
        const QDateTime now(QDate(2026, 3, 10), QTime(9, 0), QTimeZone::utc());
        const auto clock = platform::Clock::Scope::fixed(now);
        if (c.passedSecondsAgo)
            platform::StoreCheckRecord::notePassed(record, path, now.addSecs(-*c.passedSecondsAgo));
        std::atomic<int> runs{0};
        std::atomic<bool> onMain{false};
        {
            IdleStoreCheck check(path, record, 50ms);
            check.setAfterPass([&](const std::function<bool()>&) {
                onMain = QThread::currentThread() == QCoreApplication::instance()->thread();
                ++runs;
            });
            ASSERT_TRUE(testsupport::waitUntil([&] { return check.isSettled(); }, 120s));
            if (c.runs) {
                EXPECT_TRUE(testsupport::waitUntil([&] { return runs.load() > 0; }, 120s));
            }
        }
        ASSERT_TRUE(testsupport::settle());
        EXPECT_EQ(runs.load(), c.runs ? 1 : 0);
        EXPECT_FALSE(onMain.load());
    }
}

// Work after a pass that is under way when the object goes (the program ends) is told to end, and the
// object waits for it: nothing of it runs on afterwards.
TEST(IdleStoreCheck, WorkAfterAPassIsToldToEndAndWaitedFor) {
    const QString path = soundLibrary();
    platform::UserDefaults record = freshRecord();
    platform::StoreCheckRecord::notePassed(record, path);
    std::atomic<bool> begun{false};
    std::atomic<bool> ended{false};
    {
        IdleStoreCheck check(path, record, 50ms);
        check.setAfterPass([&](const std::function<bool()>& ending) {
            begun = true;
            while (!ending())
                std::this_thread::sleep_for(1ms);
            ended = true;
        });
        ASSERT_TRUE(testsupport::waitUntil([&] { return begun.load(); }, 120s));
        EXPECT_FALSE(ended.load());
    }
    EXPECT_TRUE(ended.load());
}

// After a writing program ended uncleanly the check starts at once. The program ending while it runs (held up
// here by another connection that keeps the file to itself, so that the check cannot be done first) stops it,
// and a stopped check is no pass: the record of damage that stood stays, no pass is noted, and the marks of
// the unclean end are kept (the hook of a pass is not called). Let go, the same start's check passes.
TEST(IdleStoreCheck, ACheckStoppedByTheEndIsNoPass) {
    const QString path = soundLibrary();
    ASSERT_TRUE(platform::StoreDamageRecord::write(path, platform::Clock::now(), u"bad cell"_qs));
    const platform::StoreDamageRecord::Reading record = platform::StoreDamageRecord::read(path);
    platform::UserDefaults preferences = freshRecord();
    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(path).constData(), &holder, SQLITE_OPEN_READWRITE, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(holder, "PRAGMA locking_mode=EXCLUSIVE; SELECT count(*) FROM sqlite_schema;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    // The check's wait for the file runs its course a moment after the end stopped the check.
    platform::SqliteConnection::setBusyTimeout(1000);
    struct PutBack {
        sqlite3*& holder;
        ~PutBack() {
            platform::SqliteConnection::setBusyTimeout(20000);
            sqlite3_close_v2(holder);
        }
    } putBack{holder};
    std::atomic<bool> passed{false};
    {
        IdleStoreCheck check(path, preferences);
        check.startNow([&passed] { passed = true; });
        ASSERT_TRUE(testsupport::waitUntil([] { return platform::StoreWork::underWay(); }));
    }
    EXPECT_FALSE(passed.load());
    const platform::StoreDamageRecord::Reading after = platform::StoreDamageRecord::read(path);
    EXPECT_EQ(after.kind, platform::StoreDamageRecord::Kind::damaged);
    EXPECT_TRUE(after.isSameEntryAs(record));
    EXPECT_TRUE(platform::StoreCheckRecord::isDue(preferences, path));

    sqlite3_close_v2(holder);
    holder = nullptr;
    IdleStoreCheck check(path, preferences);
    check.startNow([&passed] { passed = true; });
    ASSERT_TRUE(testsupport::waitUntil([&] { return check.isSettled(); }));
    EXPECT_TRUE(passed.load());
    EXPECT_EQ(platform::StoreDamageRecord::read(path).kind, platform::StoreDamageRecord::Kind::none);
    EXPECT_FALSE(platform::StoreCheckRecord::isDue(preferences, path));
}
