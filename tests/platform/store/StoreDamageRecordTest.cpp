// The record of damage beside a store file: what stands in its place is neither trusted nor followed nor
// waited on; damage that one process reports is recorded at once and refuses the next write of another
// process that had the file open; only a whole check that passes takes the record away, and a day's pass
// holds nothing while it stands.

#include "platform/store/StoreDamageRecord.h"
#include "platform/core/Clock.h"
#include "platform/core/UserDefaults.h"
#include "platform/store/SqliteConnection.h"
#include "platform/store/SqliteTransaction.h"
#include "platform/store/StoreCheckRecord.h"
#include "platform/store/StoreDamage.h"
#include "platform/store/StoreError.h"
#include "platform/store/StoreWriteGate.h"
#include "platform/store/StoreWriterMarks.h"
#include "support/TestEnvironment.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimeZone>
#include <cstdio>
#include <fcntl.h>
#include <future>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace platform;
using Kind = StoreDamageRecord::Kind;

namespace {

// A user other than the one the tests run as (nobody).
constexpr uid_t otherUser = 65534;

bool writeFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

QByteArray digest(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// A small store in a new folder, every connection closed (the file alone holds it).
QString makeStore() {
    const QString path = testsupport::makeTempDir() + u"/library.sqlite"_qs;
    auto connection = SqliteConnection::open(path);
    EXPECT_TRUE(connection && (*connection)
                                  ->exec("PRAGMA journal_mode=WAL; CREATE TABLE book(title TEXT); "
                                         "INSERT INTO book VALUES ('Dune');"));
    return path;
}

VoidResult writeBook(SqliteConnection& connection) {
    auto transaction = SqliteTransaction::begin(connection, SqliteTransaction::Kind::write);
    if (!transaction)
        return fail(transaction.error());
    if (auto written = connection.exec("INSERT INTO book VALUES ('Emma')"); !written)
        return written;
    return transaction->commit();
}

// What a record reads as, on a thread of its own: a read that waited on a FIFO would never end, so the
// FIFO is opened for writing when the read is late, to release it, and the test fails.
StoreDamageRecord::Reading readWithoutWaiting(const QString& store) {
    auto pending = std::async(std::launch::async, [store] { return StoreDamageRecord::read(store); });
    if (pending.wait_for(testsupport::patience) != std::future_status::ready) {
        ADD_FAILURE() << "the read waited on what stands at the record's path";
        const int released =
            ::open(QFile::encodeName(StoreDamageRecord::pathFor(store)).constData(), O_WRONLY | O_NONBLOCK);
        if (released >= 0)
            ::close(released);
    }
    return pending.get();
}

// The names of the folder's entries opened since the watch began (a subfolder's too), as the kernel tells
// them.
class OpenedInFolder {
public:
    explicit OpenedInFolder(const QString& folder) : m_watch(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        EXPECT_GE(m_watch, 0);
        EXPECT_GE(::inotify_add_watch(m_watch, QFile::encodeName(folder).constData(), IN_OPEN), 0);
    }
    ~OpenedInFolder() { ::close(m_watch); }
    OpenedInFolder(const OpenedInFolder&) = delete;
    OpenedInFolder& operator=(const OpenedInFolder&) = delete;

    // The opens told since the last call (an open is told before the call that opened returns).
    QStringList names() {
        QStringList opened;
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            const ssize_t got = ::read(m_watch, buffer, sizeof buffer);
            if (got <= 0)
                return opened;
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                opened.append(event->len > 0 ? QFile::decodeName(event->name) : u"."_qs);
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
    }

private:
    int m_watch;
};

} // namespace

TEST(StoreDamageRecord, WhatStandsInTheRecordsPlaceIsNeitherTrustedNorFollowedNorWaitedOn) {
    const QDateTime found(QDate(2026, 3, 10), QTime(9, 30), QTimeZone::utc());
    // Descriptors a case keeps open while its record is read (the reading end of a FIFO, which keeps what
    // was written into it).
    std::vector<int> held;
    // Whether the read may open what stands there: a regular file only (looked at again through what was
    // opened), never a FIFO or a folder, nor whatever a link points to.
    enum class Opened { no, mayBe };
    struct Case {
        const char* label;
        std::function<void(const QString& record, const QString& folder)> make;
        Kind kind;
        // Whether a clear after a passed check removes it (the entry itself, never what a link points to).
        bool clears;
        Opened opened;
    };
    std::vector<Case> cases = {
        {"nothing", [](const QString&, const QString&) {}, Kind::none, true, Opened::no},
        {"a record",
         [found](const QString& record, const QString&) {
             ASSERT_TRUE(StoreDamageRecord::write(record.chopped(8), found, u"page 12: bad cell\x01"_qs));
         },
         Kind::damaged, true, Opened::mayBe},
        {"garbage", [](const QString& record, const QString&) { writeFile(record, "\x00\xff{not json"); },
         Kind::unreadable, true, Opened::mayBe},
        {"JSON of something else",
         [](const QString& record, const QString&) {
             writeFile(record,
                       R"({"kind": "a shopping list", "found": "2026-03-10T09:30:00Z", "detail": ""})");
         },
         Kind::unreadable, true, Opened::mayBe},
        {"a record that is too large",
         [found](const QString& record, const QString&) {
             ASSERT_TRUE(StoreDamageRecord::write(record.chopped(8), found, u"x"_qs));
             QFile file(record);
             ASSERT_TRUE(file.open(QIODevice::Append));
             file.write(QByteArray(StoreDamageRecord::maximumBytes, ' '));
         },
         Kind::unreadable, true, Opened::mayBe},
        {"a link to a record",
         [found](const QString& record, const QString& folder) {
             ASSERT_TRUE(StoreDamageRecord::write(folder + u"/elsewhere.sqlite"_qs, found, u"x"_qs));
             ASSERT_TRUE(QFile::link(folder + u"/elsewhere.sqlite-damaged"_qs, record));
         },
         Kind::unreadable, true, Opened::no},
        {"a dangling link",
         [](const QString& record, const QString& folder) {
             ASSERT_TRUE(QFile::link(folder + u"/nowhere"_qs, record));
         },
         Kind::unreadable, true, Opened::no},
        {"a folder", [](const QString& record, const QString&) { ASSERT_TRUE(QDir().mkpath(record)); },
         Kind::unreadable, false, Opened::no},
        {"a FIFO",
         [](const QString& record, const QString&) {
             ASSERT_EQ(::mkfifo(QFile::encodeName(record).constData(), 0600), 0);
         },
         Kind::unreadable, true, Opened::no},
        // Read as a file, it would give a whole record.
        {"a FIFO holding a record",
         [found, &held](const QString& record, const QString& folder) {
             const QString elsewhere = folder + u"/elsewhere.sqlite"_qs;
             ASSERT_TRUE(StoreDamageRecord::write(elsewhere, found, u"x"_qs));
             QFile file(StoreDamageRecord::pathFor(elsewhere));
             ASSERT_TRUE(file.open(QIODevice::ReadOnly));
             const QByteArray bytes = file.readAll();
             const QByteArray name = QFile::encodeName(record);
             ASSERT_EQ(::mkfifo(name.constData(), 0600), 0);
             const int reading = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
             ASSERT_GE(reading, 0);
             held.push_back(reading);
             const int writing = ::open(name.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
             ASSERT_GE(writing, 0);
             ASSERT_EQ(::write(writing, bytes.constData(), size_t(bytes.size())), bytes.size());
             ::close(writing);
         },
         Kind::unreadable, true, Opened::no},
    };
    // A record that another user owns may say anything: it is not trusted, whatever it says.
    if (::geteuid() == 0)
        cases.push_back({"a record of another user's",
                         [found](const QString& record, const QString&) {
                             ASSERT_TRUE(StoreDamageRecord::write(record.chopped(8), found, u"x"_qs));
                             ASSERT_EQ(::chown(QFile::encodeName(record).constData(), otherUser, otherUser),
                                       0);
                         },
                         Kind::unreadable, true, Opened::mayBe});
    else
        std::printf("[ skipped  ] a record of another user's: only the superuser can make one\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const QString folder = testsupport::makeTempDir();
        const QString store = folder + u"/library.sqlite"_qs;
        const QString record = StoreDamageRecord::pathFor(store);
        ASSERT_EQ(record, store + u"-damaged"_qs);
        c.make(record, folder);
        OpenedInFolder opens(folder);
        const StoreDamageRecord::Reading reading = readWithoutWaiting(store);
        EXPECT_EQ(reading.kind, c.kind) << reading.detail.toStdString();
        if (c.opened == Opened::no) {
            const QStringList opened = opens.names();
            EXPECT_TRUE(opened.isEmpty()) << "opened " << opened.join(u", "_qs).toStdString();
        }
        if (c.kind == Kind::damaged) {
            EXPECT_EQ(reading.found, found);
            // Read as one line, whatever it holds.
            EXPECT_EQ(reading.detail, u"page 12: bad cell "_qs);
            EXPECT_EQ(QFileInfo(record).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
        }
        // A record is not written through or over what is not one.
        if (c.kind == Kind::unreadable && QFileInfo(record).isSymLink()) {
            EXPECT_FALSE(StoreDamageRecord::write(store, found, u"y"_qs));
            EXPECT_TRUE(QFileInfo(record).isSymLink());
        }
        const QByteArray target = digest(folder + u"/elsewhere.sqlite-damaged"_qs);
        EXPECT_EQ(bool(StoreDamageRecord::clear(store, reading)), c.clears);
        const QFileInfo left(record);
        EXPECT_EQ(left.exists() || left.isSymLink(), !c.clears);
        EXPECT_EQ(digest(folder + u"/elsewhere.sqlite-damaged"_qs), target);
        for (const int descriptor : held)
            ::close(descriptor);
        held.clear();
    }
}

// A process that settled the record at its open (nothing there) has the file open while another process
// finds damage in it: the damage is recorded before the other process tells anyone, and this process's next
// write is refused and leaves the file as it was, its observer told once. What stands there and is no record
// is not taken for damage halfway through a run.
TEST(StoreDamageRecord, DamageReportedInAnotherProcessRefusesTheNextWriteOfThisOne) {
    const QString store = makeStore();
    auto connection = SqliteConnection::open(store);
    ASSERT_TRUE(connection);
    StoreDamage::settleRecord(store, StoreDamageRecord::read(store));
    ASSERT_TRUE(writeBook(**connection));

    // No record of damage: a garbage file is said and left for the next open's check.
    ASSERT_TRUE(writeFile(StoreDamageRecord::pathFor(store), "garbage"));
    ASSERT_TRUE(writeBook(**connection));
    EXPECT_FALSE(StoreDamage::isDamaged(store));
    ASSERT_TRUE(QFile::remove(StoreDamageRecord::pathFor(store)));

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        StoreDamage::report(store, u"page 3: bad cell"_qs);
        ::_exit(StoreDamageRecord::read(store).kind == Kind::damaged ? 0 : 1);
    }
    int status = -1;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    int told = 0;
    StoreDamage::setObserver([&told](const StoreDamage::Report&) { ++told; });
    const QByteArray before = digest(store) + digest(store + u"-wal"_qs);
    const VoidResult refused = writeBook(**connection);
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().is(StoreError::damaged));
    EXPECT_TRUE(refused.error().message().contains(u"page 3: bad cell"_qs))
        << refused.error().message().toStdString();
    EXPECT_TRUE(StoreDamage::isDamaged(store));
    EXPECT_FALSE(writeBook(**connection));
    EXPECT_EQ(told, 1);
    StoreDamage::setObserver(nullptr);
    connection->reset();
    EXPECT_EQ(digest(store) + digest(store + u"-wal"_qs), before);
}

// Only a whole check that passed takes the record away, and not one written again meanwhile (damage found
// since); a day's pass holds nothing while anything stands in the record's place.
TEST(StoreDamageRecord, OnlyAPassTakesTheRecordAwayAndADaysPassHoldsNothingBesideOne) {
    UserDefaults preferences(testsupport::makeTempDir() + u"/preferences.json"_qs);
    const QString store = makeStore();
    StoreCheckRecord::notePassed(preferences, store);
    EXPECT_FALSE(StoreCheckRecord::isDue(preferences, store));

    ASSERT_TRUE(StoreDamageRecord::write(store, Clock::now(), u"first"_qs));
    EXPECT_TRUE(StoreCheckRecord::isDue(preferences, store));
    const StoreDamageRecord::Reading seen = StoreDamageRecord::read(store);
    // Written again while the check ran: it stays, and the next write takes it up.
    ASSERT_TRUE(StoreDamageRecord::write(store, Clock::now(), u"second"_qs));
    StoreDamage::noteWholeFilePassed(store, seen);
    EXPECT_EQ(StoreDamageRecord::read(store).detail, u"second"_qs);
    EXPECT_TRUE(StoreCheckRecord::isDue(preferences, store));

    StoreDamage::noteWholeFilePassed(store, StoreDamageRecord::read(store));
    EXPECT_EQ(StoreDamageRecord::read(store).kind, Kind::none);
    StoreCheckRecord::notePassed(preferences, store);
    EXPECT_FALSE(StoreCheckRecord::isDue(preferences, store));
    auto connection = SqliteConnection::open(store);
    ASSERT_TRUE(connection);
    EXPECT_TRUE(writeBook(**connection));

    // A folder in its place cannot be removed: every start checks the file while it stands, and a process
    // whose check passed writes.
    ASSERT_TRUE(QDir().mkpath(StoreDamageRecord::pathFor(store)));
    EXPECT_TRUE(StoreCheckRecord::isDue(preferences, store));
    StoreDamage::noteWholeFilePassed(store, StoreDamageRecord::read(store));
    EXPECT_TRUE(QFileInfo(StoreDamageRecord::pathFor(store)).isDir());
    EXPECT_TRUE(writeBook(**connection));
    EXPECT_FALSE(StoreDamage::isDamaged(store));
}

namespace {

// Whether the preferences hold a pass of the check of that file (under whichever key: its path, or its
// device and inode).
bool holdsAPassOf(const QString& preferences, const QString& store) {
    const auto file = platform::FileIdentity::at(store);
    const QString identity = file ? QStringLiteral(":%1:%2:").arg(file->device).arg(file->inode) : QString();
    for (const QString& key : UserDefaults(preferences).keys())
        if (key.contains(QFileInfo(store).absoluteFilePath()) ||
            (!identity.isEmpty() && key.contains(identity)))
            return true;
    return false;
}

ino_t fileNumber(const QString& path) {
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
}

} // namespace

// The passes of a file are taken from this program's preferences and from the other programs' beside them,
// each written over what it holds at that moment: a program that runs meanwhile and writes its preferences
// afterwards, from what it read before, does not bring the pass back. The passes of other files and every
// other value stay, and preferences without the pass are not written.
TEST(StoreDamageRecord, APassDroppedFromEveryProgramsPreferencesStaysDropped) {
    const QString config = testsupport::makeTempDir();
    const QString store = makeStore();
    const QString otherStore = makeStore();
    UserDefaults own(config + u"/shelvara-intents.json"_qs);
    StoreCheckRecord::notePassed(own, store);
    StoreCheckRecord::notePassed(own, otherStore);
    UserDefaults running(config + u"/shelvara.json"_qs);
    StoreCheckRecord::notePassed(running, store);
    running.set(u"window"_qs, 1);
    const QString widgets = config + u"/shelvara-widgets.json"_qs;
    UserDefaults(widgets).set(u"kind"_qs, u"progress"_qs);
    const ino_t widgetsBefore = fileNumber(widgets);

    EXPECT_EQ(StoreCheckRecord::dropPasses(own, store), QStringList());
    EXPECT_TRUE(StoreCheckRecord::isDue(own, store));
    EXPECT_FALSE(StoreCheckRecord::isDue(own, otherStore));
    running.set(u"window"_qs, 2);

    for (const QString& file : {own.filePath(), running.filePath(), widgets}) {
        SCOPED_TRACE(file.toStdString());
        EXPECT_FALSE(holdsAPassOf(file, store));
    }
    EXPECT_TRUE(holdsAPassOf(own.filePath(), otherStore));
    EXPECT_EQ(UserDefaults(running.filePath()).integer(u"window"_qs), 2);
    EXPECT_EQ(UserDefaults(widgets).string(u"kind"_qs), u"progress"_qs);
    EXPECT_EQ(fileNumber(widgets), widgetsBefore);
}

// Damage found where its record cannot be written is not forgotten: the process that found it drops the
// file's passes from the programs' preferences and keeps its mark as a writer when it lets the file go, so
// that the application checks the file as soon as it next starts, and says so.
TEST(StoreDamageRecord, DamageThatCannotBeRecordedLeavesNoPassAndItsWritersMark) {
    const QString store = makeStore();
    const QString config = QFileInfo(UserDefaults::standard().filePath()).path();
    ASSERT_FALSE(config.isEmpty());
    const QString application = config + u"/application.json"_qs;
    StoreCheckRecord::notePassed(UserDefaults::standard(), store);
    {
        UserDefaults preferences(application);
        StoreCheckRecord::notePassed(preferences, store);
    }
    // The record cannot be written: a folder stands in its place (as a file system without a free inode,
    // the record cannot be made).
    ASSERT_TRUE(QDir().mkpath(StoreDamageRecord::pathFor(store)));
    auto mark = StoreWriterMarks::hold(store);
    ASSERT_TRUE(mark);

    testing::internal::CaptureStderr();
    StoreDamage::report(store, u"database disk image is malformed"_qs);
    const QString said = QString::fromStdString(testing::internal::GetCapturedStderr());
    EXPECT_TRUE(said.contains(u"cannot be recorded"_qs)) << said.toStdString();
    EXPECT_TRUE(said.contains(u"pass of its check is dropped"_qs)) << said.toStdString();
    EXPECT_FALSE(said.contains(u"stays in"_qs)) << said.toStdString();
    EXPECT_TRUE(StoreCheckRecord::isDue(UserDefaults::standard(), store));
    EXPECT_FALSE(holdsAPassOf(UserDefaults::standard().filePath(), store));
    EXPECT_FALSE(holdsAPassOf(application, store));

    mark.reset();
    StoreWriterMarks::letGoHeld();
    EXPECT_TRUE(StoreWriterMarks::survey(store).uncleanEnd());
}

// Two threads meet the damage at once: the one that comes second, whose caller may end the program as soon as
// it hears of the damage, returns only once the first has written the record; so does a wait for the
// records at the program's end. (The first is held between telling the process and writing the record by the
// clock it reads the moment of the finding from.)
TEST(StoreDamageRecord, ASecondReportReturnsOnceTheFirstIsRecorded) {
    const QString store = makeStore();
    std::promise<void> reached;
    std::promise<void> goOn;
    std::shared_future<void> going = goOn.get_future().share();
    std::atomic<std::thread::id> first;
    std::atomic<bool> held{false};
    const Clock::Scope clock([&] {
        if (std::this_thread::get_id() == first.load() && !held.exchange(true)) {
            reached.set_value();
            going.wait();
        }
        return QDateTime(QDate(2026, 5, 1), QTime(12, 0), Qt::UTC);
    });
    std::thread reporting([&] {
        first = std::this_thread::get_id();
        StoreDamage::report(store, u"database disk image is malformed"_qs);
    });
    // Should the first report not read the clock, nothing holds it, and the checks below still hold.
    const bool heldThere =
        reached.get_future().wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    EXPECT_TRUE(StoreDamage::isDamaged(store));
    if (heldThere) {
        EXPECT_FALSE(StoreDamage::waitForRecords(std::chrono::milliseconds(50)));
    }
    std::atomic<bool> secondReturned{false};
    Kind recordWhenSecondReturned = Kind::none;
    std::thread second([&] {
        StoreDamage::report(store, u"database disk image is malformed"_qs);
        recordWhenSecondReturned = StoreDamageRecord::read(store).kind;
        secondReturned = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(secondReturned.load()) << "a second report returned before the record was written";
    goOn.set_value();
    second.join();
    reporting.join();
    EXPECT_EQ(recordWhenSecondReturned, Kind::damaged);
    EXPECT_TRUE(StoreDamage::waitForRecords(std::chrono::milliseconds(0)));
}
