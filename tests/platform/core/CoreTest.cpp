#include "platform/core/Clock.h"
#include "platform/core/Error.h"
#include "platform/core/Localized.h"
#include "platform/core/Paths.h"
#include "platform/core/TerminationSignals.h"
#include "platform/core/UserDefaults.h"
#include "platform/core/Uuid.h"
#include "support/HeldFolderLock.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace platform;

namespace {
enum class FirstError { alpha, beta };
enum class SecondError { alpha, beta };
} // namespace

TEST(Error, KeepsTheEnumerationAndTheCase) {
    const Error error = FirstError::beta;
    EXPECT_TRUE(error.is(FirstError::beta));
    EXPECT_FALSE(error.is(FirstError::alpha));
    EXPECT_FALSE(error.is(SecondError::beta)); // same number, other enumeration
    EXPECT_EQ(error.as<FirstError>(), FirstError::beta);
    EXPECT_EQ(error.as<SecondError>(), std::nullopt);
    EXPECT_TRUE(error.domain().contains(QStringLiteral("FirstError")));
    EXPECT_EQ(Error::generic(QStringLiteral("disk full")).description(), QStringLiteral("disk full"));
    Result<int> failed = fail(SecondError::alpha);
    ASSERT_FALSE(failed);
    EXPECT_TRUE(failed.error().is(SecondError::alpha));
}

TEST(Uuid, IsUpperCaseAndShaped) {
    const QString id = makeUuidString();
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"))
            .match(id)
            .hasMatch())
        << id.toStdString();
    EXPECT_NE(id, makeUuidString());
}

TEST(Paths, HonourOverridesAndArePrivate) {
    const QString dir = testsupport::makeTempDir() + QStringLiteral("/nested/container");
    qputenv("SHELVARA_GROUP_CONTAINER", dir.toUtf8());
    const auto container = Paths::groupContainer();
    ASSERT_TRUE(container);
    EXPECT_EQ(*container, dir);
    EXPECT_EQ(QFileInfo(dir).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0);
    // A path under a regular file cannot be created.
    const QString file = testsupport::makeTempDir() + QStringLiteral("/file");
    QFile(file).open(QIODevice::WriteOnly);
    qputenv("SHELVARA_GROUP_CONTAINER", (file + QStringLiteral("/below")).toUtf8());
    EXPECT_FALSE(Paths::groupContainer());
}

TEST(UserDefaults, KeepsKindsAcrossARestartAndTellsMissingFromStored) {
    const QString path = testsupport::makeTempDir() + QStringLiteral("/prefs.json");
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(1700000000123, Qt::UTC);
    {
        UserDefaults defaults(path);
        EXPECT_FALSE(defaults.contains(QStringLiteral("flag")));
        defaults.set(QStringLiteral("flag"), false);
        defaults.set(QStringLiteral("count"), qint64(9007199254740993LL));
        defaults.set(QStringLiteral("ratio"), 0.25);
        defaults.set(QStringLiteral("name"), QStringLiteral("Ünïcode"));
        defaults.set(QStringLiteral("when"), when);
        defaults.set(QStringLiteral("bytes"), QByteArray("\x00\x01\xff", 3));
        defaults.set(QStringLiteral("gone"), 1);
        defaults.remove(QStringLiteral("gone"));
    }
    UserDefaults reread(path);
    EXPECT_EQ(reread.boolean(QStringLiteral("flag")), false); // stored false is not missing
    EXPECT_EQ(reread.integer(QStringLiteral("count")), 9007199254740993LL);
    EXPECT_EQ(reread.number(QStringLiteral("ratio")), 0.25);
    EXPECT_EQ(reread.string(QStringLiteral("name")), QStringLiteral("Ünïcode"));
    EXPECT_EQ(reread.date(QStringLiteral("when")), when);
    EXPECT_EQ(reread.data(QStringLiteral("bytes")), QByteArray("\x00\x01\xff", 3));
    EXPECT_FALSE(reread.contains(QStringLiteral("gone")));
    EXPECT_EQ(reread.integer(QStringLiteral("name")), std::nullopt); // wrong kind reads as missing
}

TEST(UserDefaults, AMalformedFileReadsAsEmptyAndIsReplacedOnWrite) {
    const QString path = testsupport::makeTempDir() + QStringLiteral("/prefs.json");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("{not json");
    file.close();
    UserDefaults defaults(path);
    EXPECT_TRUE(defaults.keys().isEmpty());
    defaults.set(QStringLiteral("k"), true);
    UserDefaults reread(path);
    EXPECT_EQ(reread.boolean(QStringLiteral("k")), true);
}

// A change writes the values read from the file with it, and a value stored again as it is (the window's
// place at every close) does not write the file again.
TEST(UserDefaults, AChangeKeepsEveryValueReadAndAValueStoredAgainWritesNothing) {
    const QString path = testsupport::makeTempDir() + QStringLiteral("/prefs.json");
    const QVariantList ids{QStringLiteral("b1"), QStringLiteral("b2")};
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(1700000000123, Qt::UTC);
    {
        UserDefaults defaults(path);
        defaults.set(QStringLiteral("ids"), ids);
        defaults.set(QStringLiteral("when"), when);
        defaults.set(QStringLiteral("count"), 3);
    }
    const auto fileNumber = [&path] {
        struct stat status {};
        return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_ino : ino_t(0);
    };
    UserDefaults defaults(path);
    const ino_t read = fileNumber();
    defaults.set(QStringLiteral("ids"), ids);
    defaults.set(QStringLiteral("when"), when);
    defaults.set(QStringLiteral("count"), qint64(3));
    EXPECT_EQ(fileNumber(), read) << "a value stored again wrote the file";
    defaults.set(QStringLiteral("count"), 4);
    EXPECT_NE(fileNumber(), read) << "a change was not written";

    UserDefaults reread(path);
    EXPECT_EQ(reread.object(QStringLiteral("ids")), QVariant(ids));
    EXPECT_EQ(reread.date(QStringLiteral("when")), when);
    EXPECT_EQ(reread.integer(QStringLiteral("count")), 4);
}

// Two processes that write the same preferences file (two runs of a program, or a program that takes a value
// out of another's preferences) each keep their change: a change is written over what the file holds at that
// moment, not over what the writer read before. Each object here stands for a process of its own.
TEST(UserDefaults, WritersOfOneFileKeepEachOthersChanges) {
    const QString path = testsupport::makeTempDir() + QStringLiteral("/prefs.json");
    {
        UserDefaults before(path);
        before.set(QStringLiteral("pass"), 1);
        before.set(QStringLiteral("window"), 1);
    }
    UserDefaults running(path);
    UserDefaults other(path);
    ASSERT_TRUE(running.contains(QStringLiteral("pass")));
    ASSERT_TRUE(other.contains(QStringLiteral("pass")));

    // A value taken out by the other, then a change of the running one's: the value stays out.
    EXPECT_TRUE(other.remove(QStringLiteral("pass")));
    EXPECT_TRUE(running.set(QStringLiteral("window"), 2));
    // A value written by the other after the running one read the file: the running one takes it out.
    EXPECT_TRUE(other.set(QStringLiteral("late"), true));
    EXPECT_TRUE(running.remove(QStringLiteral("late")));
    // Changes of both, one after the other.
    EXPECT_TRUE(other.set(QStringLiteral("theirs"), 3));
    EXPECT_TRUE(running.set(QStringLiteral("ours"), 4));

    UserDefaults reread(path);
    EXPECT_FALSE(reread.contains(QStringLiteral("pass")));
    EXPECT_FALSE(reread.contains(QStringLiteral("late")));
    EXPECT_EQ(reread.integer(QStringLiteral("window")), 2);
    EXPECT_EQ(reread.integer(QStringLiteral("theirs")), 3);
    EXPECT_EQ(reread.integer(QStringLiteral("ours")), 4);
    EXPECT_EQ(running.integer(QStringLiteral("theirs")), 3);

    // Writers at the same moment, each its own keys: none is lost.
    constexpr int keysEach = 150;
    std::vector<std::thread> writers;
    for (int writer = 0; writer < 2; ++writer)
        writers.emplace_back([&path, writer] {
            UserDefaults mine(path);
            for (int index = 0; index < keysEach; ++index)
                mine.set(QStringLiteral("writer%1-%2").arg(writer).arg(index), index);
        });
    for (std::thread& writer : writers)
        writer.join();
    UserDefaults after(path);
    int found = 0;
    for (const QString& key : after.keys())
        found += key.startsWith(QLatin1String("writer")) ? 1 : 0;
    EXPECT_EQ(found, 2 * keysEach);
}

namespace {

// Runs the calls on a thread of their own while another process holds the folder's lock, and lets the lock go
// once they returned (or the test's patience ran out): false when they did not return, so that a call that
// waits for the lock fails the case instead of holding the test.
bool onAThreadOfItsOwn(testsupport::HeldFolderLock& holder, const std::function<void()>& calls) {
    std::atomic<bool> done{false};
    std::thread thread([&] {
        calls();
        done = true;
    });
    const bool returned = testsupport::waitUntil([&] { return done.load(); });
    holder.letGo(); // a call that waits for the lock returns now
    thread.join();
    return returned;
}

// The longest that a last write may take while another process holds the folder's lock: far beyond its bound
// (UserDefaults::lockBound, 1 s) on a machine busy with other builds, far below what a bound grown to tens of
// seconds takes.
constexpr std::chrono::seconds lastWriteBound{10};

} // namespace

// Another process holds the folder's lock for as long as it likes: nothing here waits for it. A read is
// answered, a change is this object's at once and its call returns, and so does a write that waits for the
// lock within a bound; once the lock is let go, the change is in the file beside the one that the other
// process wrote meanwhile. An object that goes while the lock is still held waits only its bound (it is gone
// within lastWriteBound), and says which change it could not save. (The calls run on a thread of their own,
// so that one that waits for the lock fails the case instead of holding the test.)
TEST(UserDefaults, AFolderLockHeldByAnotherProcessHoldsNoCallUp) {
    const QString folder = testsupport::makeTempDir();
    const QString path = folder + QStringLiteral("/prefs.json");
    {
        UserDefaults before(path);
        ASSERT_TRUE(before.set(QStringLiteral("kept"), 1));
    }
    UserDefaults running(path);
    ASSERT_TRUE(running.contains(QStringLiteral("kept")));

    testsupport::HeldFolderLock holder(
        folder, path, R"({"kept": {"t": "int", "v": "1"}, "theirs": {"t": "int", "v": "3"}})");
    ASSERT_TRUE(holder.held());
    const bool returned = onAThreadOfItsOwn(holder, [&] {
        EXPECT_TRUE(running.set(QStringLiteral("ours"), 2));
        EXPECT_EQ(running.integer(QStringLiteral("ours")), 2);
        EXPECT_EQ(UserDefaults(path).integer(QStringLiteral("kept")), 1);
        EXPECT_FALSE(UserDefaults(path).contains(QStringLiteral("ours"))) << "written under another's lock";
        const VoidResult waited = running.writeUnsaved(std::chrono::milliseconds(50));
        ASSERT_FALSE(waited);
        EXPECT_TRUE(waited.error().message().contains(QStringLiteral("has held the lock of ") + folder))
            << waited.error().message().toStdString();
    });
    EXPECT_TRUE(returned) << "a call waited for the other process's lock";
    EXPECT_TRUE(testsupport::waitUntil([&] {
        return UserDefaults(path).integer(QStringLiteral("ours")) == 2;
    })) << "the change was not written once the lock was let go";
    UserDefaults reread(path);
    EXPECT_EQ(reread.integer(QStringLiteral("theirs")), 3);
    EXPECT_EQ(reread.integer(QStringLiteral("kept")), 1);
    EXPECT_EQ(running.integer(QStringLiteral("theirs")), 3);

    testsupport::HeldFolderLock again(folder);
    ASSERT_TRUE(again.held());
    testing::internal::CaptureStderr();
    std::chrono::steady_clock::duration goingTook{};
    const bool went = onAThreadOfItsOwn(again, [&] {
        // Meanwhile the values of another object are let go of (as a long list is between its uses).
        running.set(QStringLiteral("window"), 5);
        running.unload();
        std::optional<UserDefaults> going(std::in_place, path);
        going->set(QStringLiteral("late"), 4);
        const auto start = std::chrono::steady_clock::now();
        going.reset();
        goingTook = std::chrono::steady_clock::now() - start;
    });
    EXPECT_TRUE(went) << "an object that went waited for the other process's lock";
    EXPECT_LT(goingTook, lastWriteBound)
        << "an object that went took "
        << std::chrono::duration_cast<std::chrono::milliseconds>(goingTook).count() << " ms";
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("the preferences late were not saved: " + path.toStdString()), std::string::npos)
        << said;
    EXPECT_TRUE(
        testsupport::waitUntil([&] { return UserDefaults(path).integer(QStringLiteral("window")) == 5; }));
    UserDefaults last(path);
    EXPECT_EQ(last.keys().size(), 4) << last.keys().join(u' ').toStdString(); // kept, theirs, ours, window
}

// The standard store's last write, as the program ends while another process holds the folder's lock, waits
// only its bound too: the program ends within lastWriteBound, saying which preference it could not save. The
// end is timed in the ending process itself, by a handler that runs after the store's own (status 3 when it
// took longer), and an end that hangs is ended by an alarm instead of holding the test.
TEST(UserDefaults, TheStandardStoresLastWriteAtTheEndWaitsOnlyItsBound) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            static std::chrono::steady_clock::time_point ending;
            // Registered before the store's own, so run after it.
            std::atexit([] {
                if (std::chrono::steady_clock::now() - ending > lastWriteBound) {
                    std::fputs("the last write took longer than lastWriteBound\n", stderr);
                    ::_exit(3);
                }
            });
            const QString folder = testsupport::makeTempDir();
            testsupport::HeldFolderLock holder(folder); // still held as the process ends
            if (!holder.held())
                ::_exit(4);
            qputenv("SHELVARA_CONFIG_DIR", folder.toUtf8());
            UserDefaults::setStandardName(QStringLiteral("ending"));
            if (!UserDefaults::standard().set(QStringLiteral("late"), 4))
                ::_exit(5);
            ::alarm(std::chrono::seconds(6 * lastWriteBound).count());
            ending = std::chrono::steady_clock::now();
            std::exit(0);
        },
        testing::ExitedWithCode(0), "ending: the preferences late were not saved: ");
}

namespace {

// The file as another process leaves it with a change of its own, made now over what the file holds: the
// change is made by an object of that process's over a copy of the file (in a folder of its own, whose lock
// is free). Made on a moment of the clock of its own: after every change made before, before every one made
// after.
QByteArray changedByAnother(const QString& path, const std::function<void(UserDefaults&)>& change) {
    const auto nextMoment = [] {
        const QDateTime now = Clock::now();
        while (Clock::now() <= now)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    const QString copy = testsupport::makeTempDir() + QStringLiteral("/prefs.json");
    EXPECT_TRUE(QFile::copy(path, copy));
    nextMoment();
    {
        UserDefaults other(copy);
        change(other);
    }
    nextMoment();
    QFile file(copy);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// A change that waits for the folder's lock (another process holds it) is ordered by when it was made, not by
// when it reaches the file. Another process's change of the key made after it, which reached the file first,
// stays, and is this object's value; one made before it is written over, also when it reaches the file while
// this change waits (the holder of the lock writes its own change, made before it took the lock, as it lets
// go). A removal is ordered as a set is. In each case the file holds "key" 1 and "other" 1, read by the
// running object, when another process takes the folder's lock; the running object's change and the other
// process's are made in the case's order, and the holder writes the other's file as it lets go (or before it
// takes the lock, for a change written at once that the running object has not read).
TEST(UserDefaults, AChangeThatWaitsForTheLockIsOrderedByWhenItWasMade) {
    using Change = std::function<void(UserDefaults&)>;
    const QString key = QStringLiteral("key");
    const QString other = QStringLiteral("other");
    const Change set2 = [&](UserDefaults& defaults) { EXPECT_TRUE(defaults.set(key, 2)); };
    const Change set3 = [&](UserDefaults& defaults) { EXPECT_TRUE(defaults.set(key, 3)); };
    const Change removeKey = [&](UserDefaults& defaults) { EXPECT_TRUE(defaults.remove(key)); };
    const Change setOther = [&](UserDefaults& defaults) { EXPECT_TRUE(defaults.set(other, 9)); };
    enum class Theirs {
        none,
        writtenBeforeTheLock, // written at once before the lock was taken; the running object has not read it
        madeBefore,           // made before the running object's change, written as the lock is let go
        madeAfter,            // made after the running object's change, written as the lock is let go
    };
    struct Case {
        const char* name;
        Change ours;
        Theirs when;
        Change theirs;
        std::optional<qint64> key; // in the file and the running object at the end; nullopt: missing
        qint64 other = 1;
    };
    const Case cases[] = {
        {"a set; another's set of the key made after it", set2, Theirs::madeAfter, set3, 3},
        {"a removal; another's set of the key made after it", removeKey, Theirs::madeAfter, set3, 3},
        {"a set; another's removal of the key made after it", set2, Theirs::madeAfter, removeKey,
         std::nullopt},
        {"a set; another's set of another key made after it", set2, Theirs::madeAfter, setOther, 2, 9},
        {"a set; nobody else's change", set2, Theirs::none, {}, 2},
        {"a set; the lock holder's set of the key, made before it", set2, Theirs::madeBefore, set3, 2},
        {"a removal; the lock holder's set of the key, made before it", removeKey, Theirs::madeBefore, set3,
         std::nullopt},
        {"a set; the lock holder's removal of the key, made before it", set2, Theirs::madeBefore, removeKey,
         2},
        {"a set; another's set written before it, not read", set2, Theirs::writtenBeforeTheLock, set3, 2},
        {"a removal; another's set written before it, not read", removeKey, Theirs::writtenBeforeTheLock,
         set3, std::nullopt},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        const QString folder = testsupport::makeTempDir();
        const QString path = folder + QStringLiteral("/prefs.json");
        {
            UserDefaults before(path);
            ASSERT_TRUE(before.set(key, 1));
            ASSERT_TRUE(before.set(other, 1));
        }
        UserDefaults running(path);
        ASSERT_EQ(running.integer(key), 1);
        if (row.when == Theirs::writtenBeforeTheLock) {
            UserDefaults another(path);
            row.theirs(another);
        }
        testsupport::HeldFolderLock holder(folder, path);
        ASSERT_TRUE(holder.held());
        if (row.when == Theirs::madeBefore)
            holder.write(changedByAnother(path, row.theirs));
        const bool returned = onAThreadOfItsOwn(holder, [&] {
            row.ours(running);
            EXPECT_EQ(UserDefaults(path).integer(key), row.when == Theirs::writtenBeforeTheLock ? 3 : 1)
                << "written under another's lock";
            if (row.when == Theirs::madeAfter)
                holder.write(changedByAnother(path, row.theirs));
        });
        ASSERT_TRUE(returned) << "a call waited for the other process's lock";
        // Written now, if the write off the caller's thread has not written it yet.
        EXPECT_TRUE(running.writeUnsaved());
        UserDefaults reread(path);
        EXPECT_EQ(reread.integer(key), row.key);
        EXPECT_EQ(running.integer(key), row.key);
        EXPECT_EQ(reread.integer(other), row.other);
        EXPECT_EQ(running.integer(other), row.other);
    }
}

TEST(Localized, FillsPlaceholdersAndShowsMissingKeys) {
    EXPECT_EQ(Localized::string(QStringLiteral("NoSuchKey.AtAll")), QStringLiteral("NoSuchKey.AtAll"));
    EXPECT_TRUE(Localized::has(QStringLiteral("Cancel"))); // the compiled-in table is found
    struct Case {
        const char* pattern;
        QStringList arguments;
        const char* expected;
    };
    const Case cases[] = {
        {"%@ of %@", {"1", "2"}, "1 of 2"},
        {"%d books", {"3"}, "3 books"},
        {"%ld%%", {"50"}, "50%"},
        {"%2$@ %1$@", {"a", "b"}, "b a"},
        {"%.1f stars", {"4.5"}, "4.5 stars"},
        {"%@ and %@", {"only"}, "only and "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Localized::fill(QString::fromUtf8(c.pattern), c.arguments), QString::fromUtf8(c.expected))
            << c.pattern;
}

// Asked to end (as a session that logs out asks every program), the program leaves its event loop as from
// a quit, so that it lets go of what it holds on the way out.
TEST(TerminationSignals, ATerminationEndsTheEventLoopAsAQuitWould) {
    TerminationSignals::quitOnTermination(*QCoreApplication::instance());
    QTimer::singleShot(0, [] { ::raise(SIGTERM); });
    // Only if the signal were not heard: the test would otherwise wait forever.
    QTimer unheard;
    unheard.setSingleShot(true);
    QObject::connect(&unheard, &QTimer::timeout, [] { QCoreApplication::exit(2); });
    unheard.start(60000);
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_TRUE(TerminationSignals::received());
}

// Signals that come together (a session's stop sends SIGTERM and SIGHUP, a closing terminal may send SIGHUP
// twice, an impatient user presses Ctrl+C and then closes the terminal) are one request, heard once; a signal
// after that ends the process at once.
TEST(TerminationSignals, SignalsTogetherAreOneRequestAndALaterOneEndsTheProcessAtOnce) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::pair<int, int> requests[] = {{SIGTERM, SIGHUP}, {SIGHUP, SIGHUP}, {SIGINT, SIGTERM}};
    for (const auto& [first, second] : requests) {
        EXPECT_EXIT(
            {
                int ends = 0;
                TerminationSignals::quitOnTermination(*QCoreApplication::instance(), [&ends] { ++ends; });
                ::raise(first);
                ::raise(second);
                QCoreApplication::processEvents();
                if (ends != 1 || !TerminationSignals::received())
                    ::_exit(3);
                // Past the moment of the first request, a signal is a new request.
                std::this_thread::sleep_for(TerminationSignals::oneRequest);
                ::raise(second);
                ::_exit(0);
            },
            testing::KilledBySignal(second), "")
            << first << " then " << second;
    }
}

// The end's bound is armed by the signal itself: a program whose main thread never comes back to an event
// loop (held up in its start, say) still ends once the bound has passed.
TEST(TerminationSignals, TheBoundEndsAProgramThatNeverHearsTheRequest) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            TerminationSignals::quitOnTermination(*QCoreApplication::instance());
            TerminationSignals::endWithin(std::chrono::milliseconds(50), [] { ::_exit(7); });
            ::raise(SIGTERM);
            for (;;)
                ::pause();
        },
        testing::ExitedWithCode(7), "");
}

// A signal that the process was started with ignored (SIGHUP under `nohup`, SIGINT for a shell's background
// job) stays ignored once the program listens; the others are still heard.
TEST(TerminationSignals, ASignalIgnoredAtTheStartStaysIgnored) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const int ignored : {SIGHUP, SIGINT, SIGTERM}) {
        const int heard = ignored == SIGTERM ? SIGHUP : SIGTERM;
        EXPECT_EXIT(
            {
                ::signal(ignored, SIG_IGN);
                TerminationSignals::hear();
                TerminationSignals::quitOnTermination(*QCoreApplication::instance(), [] {});
                struct sigaction now {};
                ::sigaction(ignored, nullptr, &now);
                if (now.sa_handler != SIG_IGN)
                    ::_exit(3);
                ::raise(ignored);
                if (TerminationSignals::received())
                    ::_exit(4);
                ::raise(heard);
                ::_exit(TerminationSignals::received() ? 0 : 5);
            },
            testing::ExitedWithCode(0), "")
            << "ignored " << ignored;
    }
}

// Signals held back by the launcher are let through even when they cannot be heard yet (no descriptor to be
// had for the handlers' pipe at the first moment): nothing the program starts inherits them held back, and a
// later setup, once descriptors can be had again, hears them.
TEST(TerminationSignals, ASetupThatFailsStillLetsTheSignalsThrough) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            sigset_t requests;
            sigemptyset(&requests);
            for (const int signal : {SIGTERM, SIGINT, SIGHUP})
                sigaddset(&requests, signal);
            ::sigprocmask(SIG_BLOCK, &requests, nullptr);
            rlimit limit{};
            ::getrlimit(RLIMIT_NOFILE, &limit);
            rlimit none = limit;
            none.rlim_cur = 0;
            ::setrlimit(RLIMIT_NOFILE, &none);
            TerminationSignals::hear();
            ::setrlimit(RLIMIT_NOFILE, &limit);
            sigset_t held;
            ::sigprocmask(SIG_BLOCK, nullptr, &held);
            for (const int signal : {SIGTERM, SIGINT, SIGHUP})
                if (sigismember(&held, signal))
                    ::_exit(3);
            TerminationSignals::quitOnTermination(*QCoreApplication::instance(), [] {});
            ::raise(SIGTERM);
            ::_exit(TerminationSignals::received() ? 0 : 4);
        },
        testing::ExitedWithCode(0), "");
}
