// The real program started on a library that damage was recorded beside (by an earlier run of any program)
// checks the whole file before it opens it. Asked to end while that check runs, the start ends quietly and
// the check counts for nothing: the record stays, no pass is noted, and the next program that writes checks
// the file again and refuses its damage.

#include "app/shell/ShellTestSupport.h"
#include "kit/model/Preferences.h"
#include "kit/persistence/PersistenceTestSupport.h"
#include "platform/core/Clock.h"
#include "platform/core/UserDefaults.h"
#include "platform/store/StoreCheckRecord.h"
#include "platform/store/StoreDamageRecord.h"
#include "support/StartedProgram.h"
#include "support/TestEnvironment.h"

#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <csignal>
#include <gtest/gtest.h>

using namespace shelvara;
using shelltest::storeOf;

namespace {

constexpr std::chrono::milliseconds stateBound = shelltest::programBound;

// Whether the process has the file open (the library's check opens it first, before anything else of the
// program does).
bool hasOpen(qint64 process, const QString& file) {
    const QString wanted = QFileInfo(file).canonicalFilePath();
    const QFileInfoList descriptors =
        QDir(QStringLiteral("/proc/%1/fd").arg(process))
            .entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& descriptor : descriptors)
        if (descriptor.symLinkTarget() == wanted)
            return true;
    return false;
}

// The library file and its log, as they are now.
QByteArray filesDigest(const QString& folder) {
    const QString log = storeOf(folder) + QStringLiteral("-wal");
    return persistencetest::fileDigest(storeOf(folder)) + '/' +
           (QFileInfo(log).size() > 0 ? persistencetest::fileDigest(log) : QByteArray());
}

} // namespace

// A damaged library (a damage no read of the start meets) with its record beside it, kept to itself by
// another program while the application starts, so that the application's check of the whole file waits at
// its first read: SIGTERM then ends the start at once with status 0, and nothing is said of damage. The
// record stays as it was, the application's preferences note no pass, the file is not written and no
// writer's mark is left. Then shelvara-intents, whose own preferences say the library passed today, is asked
// for a change: the record makes it check the file first, and it refuses the change.
TEST(CheckAtStart, AnEndDuringTheCheckOfARecordedDamageCountsForNothing) {
    const QString folder = testsupport::makeTempDir() + QStringLiteral("/library");
    persistencetest::copyLibraryToDamage(folder);
    const QString path = QFileInfo(storeOf(folder)).absoluteFilePath();
    for (const persistencetest::DamageKind& kind : persistencetest::damageKinds())
        if (!kind.aChangeOfTheBookMeetsIt)
            kind.make(path);
    ASSERT_TRUE(platform::StoreDamageRecord::write(path, platform::Clock::now(), u"bad cell"_qs));
    const platform::StoreDamageRecord::Reading record = platform::StoreDamageRecord::read(path);
    const QByteArray before = filesDigest(folder);

    // Another program keeps the file to itself (a connection in exclusive locking mode).
    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(path).constData(), &holder, SQLITE_OPEN_READWRITE, nullptr),
              SQLITE_OK);
    struct Closed {
        sqlite3*& db;
        ~Closed() { sqlite3_close_v2(db); }
    } closed{holder};
    ASSERT_EQ(sqlite3_exec(holder, "PRAGMA locking_mode=EXCLUSIVE; SELECT count(*) FROM sqlite_schema;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);

    const QString config = testsupport::makeTempDir();
    const QString preferences = config + QStringLiteral("/shelvara.json");
    {
        platform::UserDefaults written(preferences);
        shelltest::keepOffline(written);
        written.set(Preferences::isFirstLaunchKey, false);
    }
    testsupport::StartedProgram program;
    QProcessEnvironment environment = shelltest::drivenEnvironment(folder, config, {});
    environment.insert(QStringLiteral("SHELVARA_CACHE_DIR"), testsupport::makeTempDir());
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(SHELVARA_PROGRAM));
    ASSERT_TRUE(program.waitForStarted());
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return hasOpen(program.processId(), path) || program.state() == QProcess::NotRunning; },
        stateBound));
    ASSERT_EQ(program.state(), QProcess::Running) << program.readAllStandardError().toStdString();
    ::kill(pid_t(program.processId()), SIGTERM);
    ASSERT_TRUE(program.waitForFinished(stateBound));
    const QByteArray err = program.readAllStandardError();
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << err.toStdString();
    EXPECT_EQ(program.exitCode(), 0) << err.toStdString();
    EXPECT_FALSE(err.contains("damaged")) << err.toStdString();

    const platform::StoreDamageRecord::Reading after = platform::StoreDamageRecord::read(path);
    EXPECT_EQ(after.kind, platform::StoreDamageRecord::Kind::damaged) << after.detail.toStdString();
    EXPECT_TRUE(after.isSameEntryAs(record));
    EXPECT_TRUE(platform::StoreCheckRecord::isDue(platform::UserDefaults(preferences), path));
    EXPECT_EQ(shelltest::writerMarks(folder), QStringList());
    sqlite3_close_v2(holder);
    holder = nullptr;
    EXPECT_EQ(filesDigest(folder), before);

    // The next program that writes, on a day its own preferences say the library passed.
    const QString intentsConfig = testsupport::makeTempDir();
    {
        platform::UserDefaults passed(intentsConfig + QStringLiteral("/shelvara-intents.json"));
        platform::StoreCheckRecord::notePassed(passed, path);
    }
    testsupport::StartedProgram intents;
    QProcessEnvironment intentsEnvironment = QProcessEnvironment::systemEnvironment();
    intentsEnvironment.insert(QStringLiteral("SHELVARA_GROUP_CONTAINER"), folder);
    intentsEnvironment.insert(QStringLiteral("SHELVARA_CONFIG_DIR"), intentsConfig);
    intents.setProcessEnvironment(intentsEnvironment);
    const QJsonObject addQuote{
        {QStringLiteral("intent"), QStringLiteral("BookAddQuoteIntent")},
        {QStringLiteral("step"), QStringLiteral("handle")},
        {QStringLiteral("parameters"),
         QJsonObject{{QStringLiteral("book"), QJsonObject{{QStringLiteral("id"), QStringLiteral("B5")}}},
                     {QStringLiteral("quote"), QStringLiteral("Written into a damaged library.")}}}};
    intents.start(QStringLiteral(SHELVARA_INTENTS_PROGRAM),
                  {QString::fromUtf8(QJsonDocument(addQuote).toJson(QJsonDocument::Compact))});
    ASSERT_TRUE(intents.waitForFinished(stateBound));
    const QByteArray intentsErr = intents.readAllStandardError();
    EXPECT_EQ(intents.exitCode(), 1) << intentsErr.toStdString();
    EXPECT_TRUE(intentsErr.contains("is damaged")) << intentsErr.toStdString();
    EXPECT_EQ(filesDigest(folder), before);
}
