// Damage that cannot be recorded beside the library (its file system has no free inode) drops the day's pass
// of the whole-file check for the file itself, however the other programs reach it: shelvara-intents, whose
// pass was noted through a link to the library's folder, checks before its change and refuses it; the
// application already running when another program dropped the pass checks before its next import and
// refuses it. The library stays byte for byte as it was. The library lies on a small file system of its own
// (tmpfs), which only a user who may mount one can make: elsewhere the tests are skipped.

#include "ProgramRun.h"
#include "app/shell/ShellTestSupport.h"
#include "kit/model/Preferences.h"
#include "kit/persistence/PersistenceTestSupport.h"
#include "kit/transfer/SampleCsv.h"
#include "platform/core/UserDefaults.h"
#include "platform/store/StoreCheckRecord.h"
#include "platform/store/StoreDamageRecord.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <unistd.h>

using namespace shelvara;
using shelltest::storeOf;

namespace {

// A tmpfs of few inodes with a damaged library on it (damage that no change of a book meets), its log and
// index kept in place by a connection of the test's own: once the inodes are used up, nothing new can be
// made beside the library, its record of damage neither.
class FullLibrary {
public:
    FullLibrary() {
        m_mount = testsupport::makeTempDir() + QStringLiteral("/fs");
        QDir().mkpath(m_mount);
        m_mounted = ::mount("tmpfs", QFile::encodeName(m_mount).constData(), "tmpfs", 0,
                            "size=64m,nr_inodes=64,mode=0700") == 0;
        if (!m_mounted)
            return;
        folder = m_mount + QStringLiteral("/library");
        persistencetest::copyLibraryToDamage(folder);
        path = storeOf(folder);
        for (const persistencetest::DamageKind& kind : persistencetest::damageKinds())
            if (!kind.aChangeOfTheBookMeetsIt)
                kind.make(path);
        if (sqlite3_open_v2(QFile::encodeName(path).constData(), &m_holder, SQLITE_OPEN_READWRITE, nullptr) ==
            SQLITE_OK)
            sqlite3_exec(m_holder, "SELECT count(*) FROM sqlite_schema", nullptr, nullptr, nullptr);
    }
    ~FullLibrary() {
        sqlite3_close_v2(m_holder);
        if (m_mounted)
            ::umount2(QFile::encodeName(m_mount).constData(), MNT_DETACH);
    }
    bool mounted() const { return m_mounted; }
    // Takes every inode left.
    bool useUpInodes() {
        const QString fill = m_mount + QStringLiteral("/fill");
        if (!QDir().mkpath(fill))
            return errno == ENOSPC;
        for (int i = 0; i < 1000; ++i) {
            const int made = ::open(QFile::encodeName(fill + u'/' + QString::number(i)).constData(),
                                    O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (made < 0)
                return errno == ENOSPC;
            ::close(made);
        }
        return false;
    }
    QByteArray digest() const { return persistencetest::fileDigest(path); }

    QString folder;
    QString path;

private:
    QString m_mount;
    bool m_mounted = false;
    sqlite3* m_holder = nullptr;
};

QString applicationPreferences(const QString& config) {
    const QString file = config + QStringLiteral("/shelvara.json");
    platform::UserDefaults preferences(file);
    shelltest::keepOffline(preferences);
    preferences.set(Preferences::isFirstLaunchKey, false);
    return file;
}

// A change of a book by shelvara-intents.
QStringList addQuote() {
    const QJsonObject request{
        {QStringLiteral("intent"), QStringLiteral("BookAddQuoteIntent")},
        {QStringLiteral("step"), QStringLiteral("handle")},
        {QStringLiteral("parameters"),
         QJsonObject{{QStringLiteral("book"), QJsonObject{{QStringLiteral("id"), QStringLiteral("B5")}}},
                     {QStringLiteral("quote"), QStringLiteral("Written into a damaged library.")}}}};
    return {QString::fromUtf8(QJsonDocument(request).toJson(QJsonDocument::Compact))};
}

} // namespace

// The application, started on the library's real path, finds the damage at once (no mark of its own can be
// made, so it checks the whole file as it starts) and cannot record it. shelvara-intents, whose preferences
// beside the application's hold a pass of the day noted through a link to the library's folder, then checks
// the file before its change and refuses it.
TEST(UnrecordableDamage, APassNotedThroughALinkIsDroppedWithTheFiles) {
    FullLibrary library;
    if (!library.mounted())
        GTEST_SKIP() << "a tmpfs cannot be mounted here";
    const QString link = testsupport::makeTempDir() + QStringLiteral("/linked");
    ASSERT_TRUE(QFile::link(library.folder, link));
    const QString config = testsupport::makeTempDir();
    applicationPreferences(config);
    {
        platform::UserDefaults intents(config + QStringLiteral("/shelvara-intents.json"));
        platform::StoreCheckRecord::notePassed(intents, storeOf(link));
    }
    ASSERT_TRUE(library.useUpInodes());
    const QByteArray before = library.digest();

    QProcessEnvironment environment = shelltest::drivenEnvironment(library.folder, config, {});
    environment.insert(QStringLiteral("SHELVARA_CACHE_DIR"), testsupport::makeTempDir());
    shelltest::ProgramRun application(QStringLiteral(SHELVARA_PROGRAM), {}, environment);
    ASSERT_TRUE(application.waitFor([&] { return application.err().contains("is damaged"); }))
        << application.describe();
    EXPECT_TRUE(application.err().contains("cannot be recorded")) << application.describe();
    application.signal(SIGTERM);
    ASSERT_TRUE(application.waitFor([&] { return application.ended(); })) << application.describe();
    EXPECT_TRUE(application.endedWith(1)) << application.describe();
    EXPECT_EQ(platform::StoreDamageRecord::read(library.path).kind, platform::StoreDamageRecord::Kind::none);

    shelltest::ProgramRun intents(QStringLiteral(SHELVARA_INTENTS_PROGRAM), addQuote(),
                                  shelltest::programEnvironment(link, config));
    ASSERT_TRUE(intents.waitFor([&] { return intents.ended(); })) << intents.describe();
    EXPECT_TRUE(intents.endedWith(1)) << intents.describe();
    EXPECT_TRUE(intents.err().contains("is damaged")) << intents.describe();
    EXPECT_EQ(library.digest(), before);
}

// The application runs with a pass of the day in its preferences; shelvara-intents, without one, checks the
// file before a change, finds the damage, cannot record it and drops the pass from the preferences beside
// its own. The application's next import checks the file first and refuses it: nothing is imported.
TEST(UnrecordableDamage, ARunningProgramSeesThePassDroppedBeforeItsNextImport) {
    FullLibrary library;
    if (!library.mounted())
        GTEST_SKIP() << "a tmpfs cannot be mounted here";
    const QByteArray csv = transfertest::sampleBooksCsv(5);
    ASSERT_FALSE(csv.isEmpty()) << "cannot read " << SHELVARA_GOODREADS_SAMPLE;
    const QString importFile = testsupport::makeTempDir() + QStringLiteral("/books.csv");
    {
        QFile out(importFile);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly) && out.write(csv) == csv.size());
    }
    const QString config = testsupport::makeTempDir();
    {
        platform::UserDefaults preferences(applicationPreferences(config));
        platform::StoreCheckRecord::notePassed(preferences, library.path);
    }
    const QString go = testsupport::makeTempDir() + QStringLiteral("/go");
    QProcessEnvironment environment = shelltest::drivenEnvironment(
        library.folder, config,
        {QStringLiteral("see:Shelvara"), QStringLiteral("wait:") + go, QStringLiteral("click:Settings"),
         QStringLiteral("click:Import"), QStringLiteral("click:File: Choose a CSV file"),
         QStringLiteral("file:") + importFile,
         QStringLiteral("see:File: ") + QFileInfo(importFile).fileName(), QStringLiteral("click:Import")});
    environment.insert(QStringLiteral("SHELVARA_CACHE_DIR"), testsupport::makeTempDir());
    // The check when the program is left alone does not come first: the import is what checks.
    environment.insert(QStringLiteral("SHELVARA_STORE_CHECK_IDLE_MS"), QStringLiteral("600000"));
    shelltest::ProgramRun application(QStringLiteral(SHELVARA_PROGRAM), {}, environment);
    ASSERT_TRUE(application.waitFor([&] { return application.out().contains("step done: see:Shelvara"); }))
        << application.describe();
    ASSERT_TRUE(library.useUpInodes());
    const QByteArray before = library.digest();

    shelltest::ProgramRun intents(QStringLiteral(SHELVARA_INTENTS_PROGRAM), addQuote(),
                                  shelltest::programEnvironment(library.folder, config));
    ASSERT_TRUE(intents.waitFor([&] { return intents.ended(); })) << intents.describe();
    EXPECT_TRUE(intents.endedWith(1)) << intents.describe();
    EXPECT_TRUE(intents.err().contains("cannot be recorded")) << intents.describe();
    ASSERT_FALSE(application.ended()) << application.describe();

    QFile(go).open(QIODevice::WriteOnly);
    ASSERT_TRUE(application.waitFor([&] { return application.err().contains("is damaged"); }))
        << application.describe();
    application.signal(SIGTERM);
    ASSERT_TRUE(application.waitFor([&] { return application.ended(); })) << application.describe();
    EXPECT_TRUE(application.endedWith(1)) << application.describe();
    EXPECT_EQ(library.digest(), before);
}
