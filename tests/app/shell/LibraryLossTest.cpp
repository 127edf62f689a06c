// The library's file moved alone into another folder, or replaced by a copy renamed over it, while the real
// program imports into it: the program notices at once, folds its log into the file it has open, says which
// file and what happened to it, writes nothing more and ends with status 1 saying what it could not import.
// Every book it stored is in the file it had open; no library is made at the old place; shelvara-intents
// writes to the file that now stands there and the widgets draw from it while the first program still runs, a
// start there meanwhile makes no second program (and, on the moved file, says at once why), and a later start
// there opens a book by its link, the file staying whole throughout.

#include "ProgramRun.h"
#include "app/shell/ShellTestSupport.h"
#include "kit/model/Preferences.h"
#include "kit/persistence/PersistenceTestSupport.h"
#include "platform/core/UserDefaults.h"
#include "platform/store/SqliteConnection.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <csignal>
#include <cstdio>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace shelvara;
using shelltest::storeOf;

namespace {

constexpr std::chrono::milliseconds stateBound = shelltest::programBound;
constexpr int importedBooks = 40000;

// The first value of a query on the file (read-only), as text; empty without one.
QString firstValue(const QString& file, const QByteArray& sql) {
    auto connection = platform::SqliteConnection::openReadOnly(file);
    if (!connection)
        return {};
    auto statement = (*connection)->prepare(sql);
    if (!statement || !statement->step().value_or(false))
        return {};
    return statement->text(0);
}

qint64 booksIn(const QString& file) {
    const QString count = firstValue(file, "SELECT count(*) FROM CDBook");
    return count.isEmpty() ? -1 : count.toLongLong();
}

} // namespace

TEST(LibraryLoss, AFileMovedOrReplacedUnderTheRunningProgramKeepsEveryBookAndStaysWhole) {
    ASSERT_FALSE(shelltest::sampleImportFile(importedBooks).isEmpty())
        << "cannot read " << SHELVARA_GOODREADS_SAMPLE;
    struct Case {
        const char* label;
        bool replaced;
    };
    const Case cases[] = {{"moved alone into another folder", false},
                          {"replaced by a copy renamed over it", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const QString root = testsupport::makeTempDir();
        const QString old = root + QStringLiteral("/old");
        const QString config = root + QStringLiteral("/config");
        ASSERT_TRUE(QDir().mkpath(old) && QDir().mkpath(config));
        // A library of an earlier run, with one book in the file itself (so in a copy of it too).
        persistencetest::makeUnmarkedStore(old);
        {
            platform::UserDefaults preferences(config + QStringLiteral("/shelvara.json"));
            shelltest::keepOffline(preferences);
            preferences.set(Preferences::isFirstLaunchKey, false);
        }
        QProcessEnvironment driven = shelltest::drivenEnvironment(
            old, config,
            {QStringLiteral("click:Settings"), QStringLiteral("click:Import"),
             QStringLiteral("click:File: Choose a CSV file"),
             QStringLiteral("file:") + shelltest::sampleImportFile(importedBooks),
             QStringLiteral("see:File: ") + QFileInfo(shelltest::sampleImportFile(importedBooks)).fileName(),
             QStringLiteral("click:Import"), QStringLiteral("see:Your library file was moved or replaced")});
        driven.insert(QStringLiteral("SHELVARA_CACHE_DIR"), root + QStringLiteral("/cache"));
        shelltest::ProgramRun first(QStringLiteral(SHELVARA_PROGRAM), {}, driven);
        ASSERT_TRUE(testsupport::waitUntil(
            [&] { return shelltest::storedBooks(old).value_or(0) > 1 || first.ended(); }, stateBound))
            << first.describe();
        ASSERT_FALSE(first.ended()) << first.describe();

        // The file the program has open, and the one that stands at its path from now on ("there").
        QString opened;
        QString there;
        if (c.replaced) {
            opened = root + QStringLiteral("/kept.sqlite");
            ASSERT_EQ(
                ::link(QFile::encodeName(storeOf(old)).constData(), QFile::encodeName(opened).constData()),
                0);
            ASSERT_TRUE(QFile::copy(storeOf(old), storeOf(old) + QStringLiteral(".copy")));
            ASSERT_EQ(::rename(QFile::encodeName(storeOf(old) + QStringLiteral(".copy")).constData(),
                               QFile::encodeName(storeOf(old)).constData()),
                      0);
            there = old;
        } else {
            there = root + QStringLiteral("/new");
            ASSERT_TRUE(QDir().mkpath(there));
            ASSERT_TRUE(QFile::rename(storeOf(old), storeOf(there)));
            opened = storeOf(there);
        }
        const QByteArray said = c.replaced ? "was replaced by another file while Shelvara had it open"
                                           : "was moved while Shelvara had it open";
        ASSERT_TRUE(testsupport::waitUntil([&] { return first.err().contains(said) || first.ended(); }))
            << first.describe();
        EXPECT_TRUE(first.err().contains(QFile::encodeName(QFileInfo(storeOf(old)).absoluteFilePath())))
            << first.describe();
        EXPECT_TRUE(first.err().contains("Start Shelvara again on the library where it now is"))
            << first.describe();
        ASSERT_TRUE(testsupport::waitUntil(
            [&] { return first.out().contains("step done: see:Your library file") || first.ended(); },
            stateBound))
            << first.describe();
        ASSERT_FALSE(first.ended()) << first.describe();

        // While its alert shows: a request writes to the library that stands there, the widgets draw from it.
        const QString id = firstValue(storeOf(there), "SELECT id FROM CDBook ORDER BY Z_PK LIMIT 1");
        ASSERT_FALSE(id.isEmpty());
        const QString intentsConfig = testsupport::makeTempDir();
        const QJsonObject addQuote{
            {QStringLiteral("intent"), QStringLiteral("BookAddQuoteIntent")},
            {QStringLiteral("step"), QStringLiteral("handle")},
            {QStringLiteral("parameters"),
             QJsonObject{{QStringLiteral("book"), QJsonObject{{QStringLiteral("id"), id}}},
                         {QStringLiteral("quote"), QStringLiteral("Written where the library now is.")}}}};
        shelltest::ProgramRun intents(
            QStringLiteral(SHELVARA_INTENTS_PROGRAM),
            {QString::fromUtf8(QJsonDocument(addQuote).toJson(QJsonDocument::Compact))},
            shelltest::programEnvironment(there, intentsConfig));
        ASSERT_TRUE(intents.waitForEnd()) << intents.describe();
        EXPECT_TRUE(intents.endedWith(0)) << intents.describe();
        EXPECT_TRUE(intents.out().contains("\"code\":4")) << intents.describe();
        const QString picture = testsupport::makeTempDir() + QStringLiteral("/quote.png");
        shelltest::ProgramRun widgets(QStringLiteral(SHELVARA_WIDGETS_PROGRAM),
                                      {QStringLiteral("--render"), QStringLiteral("quote"),
                                       QStringLiteral("--size"), QStringLiteral("large"),
                                       QStringLiteral("--out"), picture, QStringLiteral("--book"), id},
                                      shelltest::programEnvironment(there, intentsConfig));
        ASSERT_TRUE(widgets.waitForEnd()) << widgets.describe();
        EXPECT_TRUE(widgets.endedWith(0)) << widgets.describe();
        EXPECT_GT(QFileInfo(picture).size(), 0);
        EXPECT_EQ(shelltest::integrity(storeOf(there)), QStringLiteral("ok"));

        // A start there with a book link while the first program still shows its alert makes no second
        // program on the file that program holds: it hands its link over where it reaches it (the folder the
        // first program was started on), else ends at once, without a wait for that program to answer, saying
        // that it holds the file until its alert is closed and where it had it open.
        {
            QProcessEnvironment starting =
                shelltest::drivenEnvironment(there, config, {QStringLiteral("see:Shelvara")});
            starting.insert(QStringLiteral("SHELVARA_CACHE_DIR"), root + QStringLiteral("/cache"));
            shelltest::ProgramRun start(QStringLiteral(SHELVARA_PROGRAM),
                                        {QStringLiteral("shelvara://book?id=") + id}, starting);
            ASSERT_TRUE(start.waitForEnd()) << start.describe();
            EXPECT_FALSE(start.out().contains("steps done")) << start.describe();
            if (c.replaced) {
                EXPECT_TRUE(start.endedWith(0)) << start.describe();
                EXPECT_TRUE(start.out().contains("Passed the link to the running Shelvara."))
                    << start.describe();
            } else {
                EXPECT_TRUE(start.endedWith(1)) << start.describe();
                EXPECT_TRUE(start.err().contains(
                    QStringLiteral(
                        "holds the library file %1 until its alert is closed: it had the file open "
                        "at %2, and the file was moved from there")
                        .arg(storeOf(there), QFileInfo(storeOf(old)).absoluteFilePath())
                        .toUtf8()))
                    << start.describe();
                EXPECT_FALSE(start.err().contains("waiting for it")) << start.describe();
            }
            EXPECT_FALSE(first.ended()) << first.describe();
        }

        // The first program ends as on damage, saying what it could not import.
        first.signal(SIGTERM);
        ASSERT_TRUE(first.waitForEnd()) << first.describe();
        EXPECT_TRUE(first.endedWith(1)) << first.describe();
        const QRegularExpressionMatch stopped =
            QRegularExpression(
                QStringLiteral("the import was stopped: (\\d+) of its %1 books were not imported")
                    .arg(importedBooks))
                .match(QString::fromUtf8(first.err()));
        ASSERT_TRUE(stopped.hasMatch()) << first.describe();
        const qint64 notImported = stopped.captured(1).toLongLong();
        EXPECT_GT(notImported, 0);
        EXPECT_EQ(booksIn(opened), 1 + importedBooks - notImported) << first.describe();
        EXPECT_EQ(shelltest::integrity(opened), QStringLiteral("ok"));
        if (!c.replaced) {
            EXPECT_FALSE(QFileInfo::exists(storeOf(old))) << "a library was made at the old place";
        }
        EXPECT_EQ(shelltest::integrity(storeOf(there)), QStringLiteral("ok"));
        const qint64 booksThere = booksIn(storeOf(there));

        // A later start there opens the book of a link in the library that stands there.
        const QString title = firstValue(storeOf(there), "SELECT title FROM CDBook ORDER BY Z_PK LIMIT 1");
        QProcessEnvironment later =
            shelltest::drivenEnvironment(there, config, {QStringLiteral("see:") + title});
        later.insert(QStringLiteral("SHELVARA_CACHE_DIR"), root + QStringLiteral("/cache"));
        shelltest::ProgramRun second(QStringLiteral(SHELVARA_PROGRAM),
                                     {QStringLiteral("shelvara://book?id=") + id}, later);
        ASSERT_TRUE(testsupport::waitUntil(
            [&] {
                return second.out().contains("steps done") || second.out().contains("step failed") ||
                       second.ended();
            },
            stateBound))
            << second.describe();
        EXPECT_TRUE(second.out().contains("steps done")) << second.describe();
        second.signal(SIGTERM);
        ASSERT_TRUE(second.waitForEnd()) << second.describe();
        EXPECT_TRUE(second.endedWith(0)) << second.describe();
        EXPECT_EQ(shelltest::integrity(storeOf(there)), QStringLiteral("ok"));
        EXPECT_EQ(booksIn(storeOf(there)), booksThere);
        if (!c.replaced) {
            EXPECT_FALSE(QFileInfo::exists(storeOf(old))) << "a library was made at the old place";
        }
    }
}
