// What becomes of the library's file while the real program uses it: moved alone into another folder,
// replaced by a copy renamed over it, moved to another disk (copied there, its name removed), removed, its
// index removed, given a second name. The program notices at once (also while it sits idle), writes nothing
// more, and every book it stored or counted as imported ends in a file that has a name, which it names: the
// file where it now is when its log went into it, else a copy kept beside the old path. What it says is true,
// shelvara-intents and the widgets go on with the library that stands at the path, a start on the file the
// program holds says at once why it does not run, no second index is made beside the program, nothing is
// written through a second name, and every file stays whole.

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
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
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

// A library of an earlier run, with one book in the file itself (so in a copy of it too), and the program's
// preferences beside it.
void makeLibrary(const QString& folder, const QString& config) {
    ASSERT_TRUE(QDir().mkpath(folder) && QDir().mkpath(config));
    persistencetest::makeUnmarkedStore(folder);
    platform::UserDefaults preferences(config + QStringLiteral("/shelvara.json"));
    shelltest::keepOffline(preferences);
    preferences.set(Preferences::isFirstLaunchKey, false);
}

QJsonObject addQuote(const QString& id, const QString& quote) {
    return QJsonObject{{QStringLiteral("intent"), QStringLiteral("BookAddQuoteIntent")},
                       {QStringLiteral("step"), QStringLiteral("handle")},
                       {QStringLiteral("parameters"),
                        QJsonObject{{QStringLiteral("book"), QJsonObject{{QStringLiteral("id"), id}}},
                                    {QStringLiteral("quote"), quote}}}};
}

// A request of shelvara-intents on the library in `folder`, run to its end.
shelltest::ProgramRun* request(std::unique_ptr<shelltest::ProgramRun>& run, const QString& folder,
                               const QJsonObject& body) {
    run = std::make_unique<shelltest::ProgramRun>(
        QStringLiteral(SHELVARA_INTENTS_PROGRAM),
        QStringList{QString::fromUtf8(QJsonDocument(body).toJson(QJsonDocument::Compact))},
        shelltest::programEnvironment(folder, testsupport::makeTempDir()));
    EXPECT_TRUE(run->waitForEnd()) << run->describe();
    return run.get();
}

// The program started on a library of its own in `root` ("library", with its preferences in "config"),
// showing the Library's list, then taking the steps that follow.
std::unique_ptr<shelltest::ProgramRun> startIdle(const QString& root, const QStringList& then = {}) {
    const QString folder = root + QStringLiteral("/library");
    const QString config = root + QStringLiteral("/config");
    makeLibrary(folder, config);
    QProcessEnvironment driven =
        shelltest::drivenEnvironment(folder, config, QStringList{QStringLiteral("see:Library")} + then);
    driven.insert(QStringLiteral("SHELVARA_CACHE_DIR"), root + QStringLiteral("/cache"));
    // Left alone, the program would check the whole file after a while, which would notice a loss too.
    driven.insert(QStringLiteral("SHELVARA_STORE_CHECK_IDLE_MS"), QStringLiteral("3600000"));
    auto program =
        std::make_unique<shelltest::ProgramRun>(QStringLiteral(SHELVARA_PROGRAM), QStringList(), driven);
    EXPECT_TRUE(program->waitFor([&] {
        return program->out().contains(then.isEmpty() ? "steps done" : "step done: see:Library");
    })) << program->describe();
    return program;
}

// The copy of the library that the program said it kept, from its line on standard error.
QString keptCopyNamed(const QByteArray& said) {
    const QRegularExpressionMatch kept =
        QRegularExpression(
            QStringLiteral("kept in the copy (\\S+library\\.sqlite-kept-[0-9]{8}-[0-9]{6}(-[0-9]+)?)"))
            .match(QString::fromUtf8(said));
    return kept.hasMatch() ? kept.captured(1) : QString();
}

} // namespace

// The file moved, replaced or moved to another disk while the program imports into it: it says what happened
// and where everything it stored is, stops the import there, and ends with status 1 once asked, saying how
// many books it did not import; the file it names holds every other one. Meanwhile shelvara-intents writes to
// the library that stands where the program's file now is, the widgets draw from it, and a start there with a
// book link makes no second program; afterwards a start there opens the book.
TEST(LibraryLoss, EveryBookCountedAsImportedIsInTheFileTheProgramNames) {
    ASSERT_FALSE(shelltest::sampleImportFile(importedBooks).isEmpty())
        << "cannot read " << SHELVARA_GOODREADS_SAMPLE;
    enum class Fate { movedAlone, replaced, movedToAnotherDisk };
    struct Case {
        const char* label;
        Fate fate;
        const char* said;
    };
    const Case cases[] = {
        {"moved alone into another folder", Fate::movedAlone, "was moved to "},
        {"replaced by a copy renamed over it", Fate::replaced, "was replaced by another file"},
        {"moved to another disk (copied there, its name removed)", Fate::movedToAnotherDisk,
         "was removed, or moved to another disk"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const QString root = testsupport::makeTempDir();
        const QString old = root + QStringLiteral("/old");
        const QString config = root + QStringLiteral("/config");
        makeLibrary(old, config);
        QProcessEnvironment driven = shelltest::drivenEnvironment(
            old, config,
            {QStringLiteral("click:Settings"), QStringLiteral("click:Import"),
             QStringLiteral("click:File: Choose a CSV file"),
             QStringLiteral("file:") + shelltest::sampleImportFile(importedBooks),
             QStringLiteral("see:File: ") + QFileInfo(shelltest::sampleImportFile(importedBooks)).fileName(),
             QStringLiteral("click:Import"),
             QStringLiteral("see:Shelvara can no longer write to your library file")});
        driven.insert(QStringLiteral("SHELVARA_CACHE_DIR"), root + QStringLiteral("/cache"));
        shelltest::ProgramRun first(QStringLiteral(SHELVARA_PROGRAM), {}, driven);
        ASSERT_TRUE(testsupport::waitUntil(
            [&] { return shelltest::storedBooks(old).value_or(0) > 1 || first.ended(); }, stateBound))
            << first.describe();
        ASSERT_FALSE(first.ended()) << first.describe();

        // The library that stands where the program's file now is, from here on.
        QString there;
        switch (c.fate) {
        case Fate::movedAlone:
            there = root + QStringLiteral("/new");
            ASSERT_TRUE(QDir().mkpath(there));
            ASSERT_TRUE(QFile::rename(storeOf(old), storeOf(there)));
            break;
        case Fate::replaced:
            ASSERT_TRUE(QFile::copy(storeOf(old), storeOf(old) + QStringLiteral(".copy")));
            ASSERT_EQ(::rename(QFile::encodeName(storeOf(old) + QStringLiteral(".copy")).constData(),
                               QFile::encodeName(storeOf(old)).constData()),
                      0);
            there = old;
            break;
        case Fate::movedToAnotherDisk:
            there = root + QStringLiteral("/disk");
            ASSERT_TRUE(QDir().mkpath(there));
            ASSERT_TRUE(QFile::copy(storeOf(old), storeOf(there)));
            ASSERT_TRUE(QFile::remove(storeOf(old)));
            break;
        }
        ASSERT_TRUE(first.waitFor([&] { return first.err().contains(c.said); })) << first.describe();
        EXPECT_TRUE(first.err().contains(QFile::encodeName(QFileInfo(storeOf(old)).absoluteFilePath())))
            << first.describe();
        // Where everything it stored is: the file where it now is, when its log went into it; else a whole
        // copy beside the old path (the import's reads may hold the moved file's log back past the fold's
        // wait on a busy machine).
        const QString kept = keptCopyNamed(first.err());
        const QString named = c.fate == Fate::movedAlone && kept.isEmpty() ? storeOf(there) : kept;
        if (named == storeOf(there)) {
            EXPECT_TRUE(first.err().contains(
                QByteArray(QByteArray("everything Shelvara saved is in ") + QFile::encodeName(named))))
                << first.describe();
        } else {
            ASSERT_FALSE(named.isEmpty()) << first.describe();
            EXPECT_EQ(QFileInfo(named).absolutePath(), QFileInfo(old).absoluteFilePath());
        }
        ASSERT_TRUE(first.waitFor([&] {
            return first.out().contains("step done: see:Shelvara can no longer");
        })) << first.describe();

        // While its alert shows: a request writes to the library that stands there, the widgets draw from it.
        const QString id = firstValue(storeOf(there), "SELECT id FROM CDBook ORDER BY Z_PK LIMIT 1");
        ASSERT_FALSE(id.isEmpty());
        std::unique_ptr<shelltest::ProgramRun> intents;
        request(intents, there, addQuote(id, QStringLiteral("Written where the library now is.")));
        EXPECT_TRUE(intents->endedWith(0)) << intents->describe();
        EXPECT_TRUE(intents->out().contains("\"code\":4")) << intents->describe();
        const QString picture = testsupport::makeTempDir() + QStringLiteral("/quote.png");
        shelltest::ProgramRun widgets(QStringLiteral(SHELVARA_WIDGETS_PROGRAM),
                                      {QStringLiteral("--render"), QStringLiteral("quote"),
                                       QStringLiteral("--size"), QStringLiteral("large"),
                                       QStringLiteral("--out"), picture, QStringLiteral("--book"), id},
                                      shelltest::programEnvironment(there, testsupport::makeTempDir()));
        ASSERT_TRUE(widgets.waitForEnd()) << widgets.describe();
        EXPECT_TRUE(widgets.endedWith(0)) << widgets.describe();
        EXPECT_GT(QFileInfo(picture).size(), 0);
        EXPECT_EQ(shelltest::integrity(storeOf(there)), QStringLiteral("ok"));

        // A start there with a book link while the first program still shows its alert makes no second
        // program on the file that program holds: it hands its link over where it reaches it (the folder the
        // first program was started on), else ends at once, without a wait for that program to answer, saying
        // that it holds the file until its alert is closed and where it had it open. The copy on the other
        // disk is another file.
        if (c.fate != Fate::movedToAnotherDisk) {
            QProcessEnvironment starting =
                shelltest::drivenEnvironment(there, config, {QStringLiteral("see:Shelvara")});
            starting.insert(QStringLiteral("SHELVARA_CACHE_DIR"), root + QStringLiteral("/cache"));
            shelltest::ProgramRun start(QStringLiteral(SHELVARA_PROGRAM),
                                        {QStringLiteral("shelvara://book?id=") + id}, starting);
            ASSERT_TRUE(start.waitForEnd()) << start.describe();
            EXPECT_FALSE(start.out().contains("steps done")) << start.describe();
            if (c.fate == Fate::replaced) {
                EXPECT_TRUE(start.endedWith(0)) << start.describe();
                EXPECT_TRUE(start.out().contains("Passed the link to the running Shelvara."))
                    << start.describe();
            } else if (c.fate == Fate::movedAlone) {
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
        EXPECT_EQ(booksIn(named), 1 + importedBooks - notImported) << first.describe();
        EXPECT_EQ(shelltest::integrity(named), QStringLiteral("ok"));
        if (c.fate != Fate::replaced) {
            EXPECT_FALSE(QFileInfo::exists(storeOf(old))) << "a library was made at the old place";
        }
        EXPECT_EQ(shelltest::integrity(storeOf(there)), QStringLiteral("ok"));
        const qint64 booksThere = booksIn(storeOf(there));

        // A later start there opens the book of a link in the library that stands there; where that is the
        // old place, it first says what became of the file it had there and where the copy is.
        const QString title = firstValue(storeOf(there), "SELECT title FROM CDBook ORDER BY Z_PK LIMIT 1");
        QStringList laterSteps;
        if (there == old)
            laterSteps << QStringLiteral("see:Shelvara lost your library file when it last had it open")
                       << QStringLiteral("see:") + named << QStringLiteral("click:Continue");
        laterSteps << QStringLiteral("see:") + title;
        QProcessEnvironment later = shelltest::drivenEnvironment(there, config, laterSteps);
        later.insert(QStringLiteral("SHELVARA_CACHE_DIR"), root + QStringLiteral("/cache"));
        shelltest::ProgramRun second(QStringLiteral(SHELVARA_PROGRAM),
                                     {QStringLiteral("shelvara://book?id=") + id}, later);
        ASSERT_TRUE(second.waitFor([&] {
            return second.out().contains("steps done") || second.out().contains("step failed");
        })) << second.describe();
        EXPECT_TRUE(second.out().contains("steps done")) << second.describe();
        second.signal(SIGTERM);
        ASSERT_TRUE(second.waitForEnd()) << second.describe();
        EXPECT_TRUE(second.endedWith(0)) << second.describe();
        EXPECT_EQ(shelltest::integrity(storeOf(there)), QStringLiteral("ok"));
        EXPECT_EQ(booksIn(storeOf(there)), booksThere);
    }
}

// The program sits idle (no input, nothing to write or read) when its file is removed, or the log's index
// beside it: it notices all the same, within moments, and puts what it saved (the mark it gave the library
// at its open, still in the log; a quote that a request added beside it) where a name reaches it. With its
// index gone, a request does not open the library beside it (which would keep a second index of the log);
// once the program has ended, one does, and finds everything.
TEST(LibraryLossIdle, AProgramLeftAloneNoticesAndKeepsWhatItSaved) {
    enum class Fate { removed, indexRemoved };
    for (const Fate fate : {Fate::removed, Fate::indexRemoved}) {
        SCOPED_TRACE(fate == Fate::removed ? "removed" : "its index removed");
        const QString root = testsupport::makeTempDir();
        const QString folder = root + QStringLiteral("/library");
        const std::unique_ptr<shelltest::ProgramRun> started = startIdle(root);
        shelltest::ProgramRun& program = *started;
        ASSERT_TRUE(program.out().contains("steps done")) << program.describe();
        const QString id = firstValue(storeOf(folder), "SELECT id FROM CDBook ORDER BY Z_PK LIMIT 1");
        ASSERT_FALSE(id.isEmpty());
        if (fate == Fate::removed) {
            // Nothing happens in the program meanwhile: only its watch of the file can notice.
            ASSERT_TRUE(QFile::remove(storeOf(folder)));
            ASSERT_TRUE(program.waitFor([&] { return !keptCopyNamed(program.err()).isEmpty(); }))
                << program.describe();
            EXPECT_TRUE(program.err().contains("was removed, or moved to another disk"))
                << program.describe();
            const QString kept = keptCopyNamed(program.err());
            EXPECT_EQ(QFileInfo(kept).absolutePath(), QFileInfo(folder).absoluteFilePath());
            EXPECT_EQ(shelltest::integrity(kept), QStringLiteral("ok"));
            EXPECT_EQ(booksIn(kept), 1);
            EXPECT_NE(firstValue(kept, "PRAGMA application_id"), QStringLiteral("0"))
                << "the mark the program gave the library is not in the copy";
            program.signal(SIGTERM);
            ASSERT_TRUE(program.waitForEnd()) << program.describe();
            EXPECT_TRUE(program.endedWith(1)) << program.describe();
            EXPECT_FALSE(QFileInfo::exists(storeOf(folder))) << "a library was made at the old place";
            continue;
        }
        std::unique_ptr<shelltest::ProgramRun> intents;
        request(intents, folder, addQuote(id, QStringLiteral("Kept whatever happens.")));
        ASSERT_TRUE(intents->out().contains("\"code\":4")) << intents->describe();
        ASSERT_TRUE(QFile::remove(storeOf(folder) + QStringLiteral("-shm")));
        ASSERT_TRUE(program.waitFor([&] { return program.err().contains("library.sqlite-shm"); }))
            << program.describe();
        EXPECT_TRUE(program.err().contains("everything Shelvara saved is in the library file"))
            << program.describe();
        request(intents, folder, addQuote(id, QStringLiteral("Not beside a program without its index.")));
        EXPECT_TRUE(intents->endedWith(1)) << intents->describe();
        EXPECT_TRUE(intents->err().contains("library.sqlite-shm")) << intents->describe();
        // It names the program that holds the library, which is Shelvara's, and how it lets go.
        EXPECT_TRUE(intents->err().contains("was removed while other programs had the library open: shelvara "
                                            "(process "))
            << intents->describe();
        EXPECT_TRUE(intents->out().contains("quit those Shelvara programs")) << intents->describe();
        program.signal(SIGTERM);
        ASSERT_TRUE(program.waitForEnd()) << program.describe();
        EXPECT_TRUE(program.endedWith(1)) << program.describe();
        request(intents, folder, addQuote(id, QStringLiteral("Once it has ended.")));
        EXPECT_TRUE(intents->out().contains("\"code\":4")) << intents->describe();
        EXPECT_EQ(shelltest::integrity(storeOf(folder)), QStringLiteral("ok"));
        const QString quotes = firstValue(storeOf(folder), "SELECT quoteList FROM CDBook");
        EXPECT_TRUE(quotes.contains("Kept whatever happens.")) << quotes.toStdString();
        EXPECT_TRUE(quotes.contains("Once it has ended.")) << quotes.toStdString();
        EXPECT_FALSE(quotes.contains("Not beside")) << quotes.toStdString();
    }
}

// A second name given to the file (a hard link in another folder) while the program runs: a request through
// that name writes nothing and says why; the file stays whole through both names.
TEST(LibraryLossIdle, NothingIsWrittenThroughASecondNameOfTheFile) {
    const QString root = testsupport::makeTempDir();
    const QString folder = root + QStringLiteral("/library");
    const std::unique_ptr<shelltest::ProgramRun> started = startIdle(root);
    shelltest::ProgramRun& program = *started;
    ASSERT_TRUE(program.out().contains("steps done")) << program.describe();
    const QString id = firstValue(storeOf(folder), "SELECT id FROM CDBook ORDER BY Z_PK LIMIT 1");
    const QString second = root + QStringLiteral("/second");
    ASSERT_TRUE(QDir().mkpath(second));
    ASSERT_EQ(::link(QFile::encodeName(storeOf(folder)).constData(),
                     QFile::encodeName(storeOf(second)).constData()),
              0);
    std::unique_ptr<shelltest::ProgramRun> intents;
    request(intents, second, addQuote(id, QStringLiteral("Through a second name.")));
    EXPECT_TRUE(intents->endedWith(1)) << intents->describe();
    EXPECT_TRUE(intents->err().contains("has 2 names")) << intents->describe();
    EXPECT_EQ(shelltest::integrity(storeOf(second)), QStringLiteral("ok"));
    EXPECT_EQ(shelltest::integrity(storeOf(folder)), QStringLiteral("ok"));
    ASSERT_TRUE(QFile::remove(storeOf(second)));
    program.signal(SIGTERM);
    ASSERT_TRUE(program.waitForEnd()) << program.describe();
    EXPECT_TRUE(program.endedWith(0)) << program.describe();
    EXPECT_EQ(shelltest::integrity(storeOf(folder)), QStringLiteral("ok"));
    EXPECT_FALSE(firstValue(storeOf(folder), "SELECT quoteList FROM CDBook").contains("second name"));
}

// Whether the process holds SQLite's read lock on the file (the lock every program that has the library open
// in WAL mode holds), by the system's table of locks.
bool holdsTheLibrarysLock(qint64 pid, const QString& file) {
    struct stat info {};
    QFile locks(QStringLiteral("/proc/locks"));
    if (::stat(QFile::encodeName(file).constData(), &info) != 0 || !locks.open(QIODevice::ReadOnly))
        return false;
    const QByteArray identity =
        QString::asprintf(":%llu ", static_cast<unsigned long long>(info.st_ino)).toLatin1();
    const QByteArray holder = QByteArray(" ") + QByteArray::number(pid) + QByteArray(" ");
    for (const QByteArray& line : locks.readAll().split('\n'))
        if (line.contains("POSIX") && line.contains(holder) && line.contains(identity) &&
            line.contains(" 1073741826 "))
            return true;
    return false;
}

// The library's own files chosen where the program reads a file a user names (the import's CSV file): the
// program refuses them by what they are, without opening them (closing one again would drop the locks that
// its store holds on it, and another program could then write under them).
TEST(LibraryLossIdle, TheLibrarysOwnFilesAreNotReadAsAFileToImport) {
    for (const char* suffix : {"", "-wal", "-shm"}) {
        SCOPED_TRACE(std::string("library.sqlite") + suffix);
        const QString root = testsupport::makeTempDir();
        const QString folder = root + QStringLiteral("/library");
        const QString config = root + QStringLiteral("/config");
        makeLibrary(folder, config);
        const QString chosen = storeOf(folder) + QString::fromLatin1(suffix);
        QProcessEnvironment driven = shelltest::drivenEnvironment(
            folder, config,
            {QStringLiteral("see:Library"), QStringLiteral("click:Settings"), QStringLiteral("click:Import"),
             QStringLiteral("click:File: Choose a CSV file"), QStringLiteral("file:") + chosen,
             QStringLiteral("see:is a file of your library")});
        driven.insert(QStringLiteral("SHELVARA_CACHE_DIR"), root + QStringLiteral("/cache"));
        driven.insert(QStringLiteral("SHELVARA_STORE_CHECK_IDLE_MS"), QStringLiteral("3600000"));
        shelltest::ProgramRun program(QStringLiteral(SHELVARA_PROGRAM), {}, driven);
        ASSERT_TRUE(program.waitFor([&] {
            return program.out().contains("steps done") || program.out().contains("step failed");
        })) << program.describe();
        EXPECT_TRUE(program.out().contains("steps done")) << program.describe();
        EXPECT_TRUE(holdsTheLibrarysLock(program.process().processId(), storeOf(folder)))
            << "the program no longer holds the store's lock on the library file";
        program.signal(SIGTERM);
        ASSERT_TRUE(program.waitForEnd()) << program.describe();
        EXPECT_TRUE(program.endedWith(0)) << program.describe();
    }
}

// The library's file moved away while the program had it open: the next start says where it went, and what
// was kept, before it makes a new library where it was; a request makes none there meanwhile. Quit leaves it
// all so (and the next start says it again), Continue makes the new library and is told once; a copy kept
// beside the library that no start told of is told once too.
TEST(LibraryLossIdle, TheNextStartSaysWhereTheLibraryWentBeforeItMakesANewOne) {
    const QString root = testsupport::makeTempDir();
    const QString folder = root + QStringLiteral("/library");
    const QString config = root + QStringLiteral("/config");
    const QString elsewhere = root + QStringLiteral("/elsewhere");
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    QString id;
    {
        const std::unique_ptr<shelltest::ProgramRun> started = startIdle(root);
        shelltest::ProgramRun& program = *started;
        ASSERT_TRUE(program.out().contains("steps done")) << program.describe();
        id = firstValue(storeOf(folder), "SELECT id FROM CDBook ORDER BY Z_PK LIMIT 1");
        ASSERT_TRUE(QFile::rename(storeOf(folder), storeOf(elsewhere)));
        ASSERT_TRUE(program.waitFor([&] { return program.err().contains("was moved to"); }))
            << program.describe();
        program.signal(SIGTERM);
        ASSERT_TRUE(program.waitForEnd()) << program.describe();
        EXPECT_TRUE(program.endedWith(1)) << program.describe();
    }
    const QByteArray movedTo = QFile::encodeName(QFileInfo(storeOf(elsewhere)).canonicalFilePath());
    const QString title = QStringLiteral("Shelvara lost your library file when it last had it open");
    const auto start = [&](const QStringList& steps) {
        QProcessEnvironment driven = shelltest::drivenEnvironment(folder, config, steps);
        driven.insert(QStringLiteral("SHELVARA_CACHE_DIR"), root + QStringLiteral("/cache"));
        driven.insert(QStringLiteral("SHELVARA_STORE_CHECK_IDLE_MS"), QStringLiteral("3600000"));
        return std::make_unique<shelltest::ProgramRun>(QStringLiteral(SHELVARA_PROGRAM), QStringList(),
                                                       driven);
    };

    std::unique_ptr<shelltest::ProgramRun> intents;
    request(intents, folder, addQuote(id, QStringLiteral("Where the library was.")));
    EXPECT_TRUE(intents->endedWith(1)) << intents->describe();
    EXPECT_TRUE(intents->out().contains("No new library is made")) << intents->describe();
    EXPECT_TRUE(intents->out().contains(movedTo)) << intents->describe();
    EXPECT_FALSE(QFileInfo::exists(storeOf(folder))) << "a request made a library where one was lost";
    // Nor its folder, where that was moved away too.
    ASSERT_TRUE(QDir().rename(folder, folder + QStringLiteral("-away")));
    request(intents, folder,
            QJsonObject{{QStringLiteral("intent"), QStringLiteral("BookGetAllIntent")},
                        {QStringLiteral("step"), QStringLiteral("handle")},
                        {QStringLiteral("parameters"), QJsonObject()}});
    EXPECT_TRUE(intents->endedWith(1)) << intents->describe();
    EXPECT_TRUE(intents->out().contains("No new library is made")) << intents->describe();
    EXPECT_FALSE(QFileInfo::exists(folder)) << "a request made the library's folder again";
    ASSERT_TRUE(QDir().rename(folder + QStringLiteral("-away"), folder));

    // Quit, then the file put back where it was: the next start says it is back (not where it had gone), and
    // Continue opens it.
    for (const bool goOn : {false, true}) {
        SCOPED_TRACE(goOn ? "put back, Continue" : "Quit");
        if (goOn) {
            ASSERT_TRUE(QFile::rename(storeOf(elsewhere), storeOf(folder)));
        }
        const auto program = start({QStringLiteral("see:") + title,
                                    goOn ? QStringLiteral("see:is back in its place now")
                                         : QStringLiteral("see:") + QFile::decodeName(movedTo),
                                    goOn ? QStringLiteral("click:Continue") : QStringLiteral("click:Quit"),
                                    QStringLiteral("see:Library")});
        if (goOn) {
            ASSERT_TRUE(program->waitFor([&] { return program->out().contains("steps done"); }))
                << program->describe();
            program->signal(SIGTERM);
        }
        ASSERT_TRUE(program->waitForEnd()) << program->describe();
        EXPECT_TRUE(program->endedWith(0)) << program->describe();
        EXPECT_EQ(program->err().contains(movedTo), !goOn) << program->describe();
        EXPECT_EQ(QFileInfo::exists(storeOf(folder)), goOn) << program->describe();
    }
    EXPECT_EQ(booksIn(storeOf(folder)), 1) << "the library put back was changed";

    // A copy kept beside the library that no start told of yet.
    const QString kept = storeOf(folder) + QStringLiteral("-kept-20260101-000000");
    ASSERT_TRUE(QFile::copy(storeOf(folder), kept));
    for (const bool told : {false, true}) {
        SCOPED_TRACE(told ? "told already" : "not told yet");
        QStringList steps;
        if (!told)
            steps << QStringLiteral("see:") + title << QStringLiteral("see:") + kept
                  << QStringLiteral("click:Continue");
        steps << QStringLiteral("see:Library");
        const auto program = start(steps);
        ASSERT_TRUE(program->waitFor([&] { return program->out().contains("steps done"); }))
            << program->describe();
        program->signal(SIGTERM);
        ASSERT_TRUE(program->waitForEnd()) << program->describe();
        EXPECT_TRUE(program->endedWith(0)) << program->describe();
        EXPECT_EQ(program->err().contains(QFile::encodeName(kept)), !told) << program->describe();
        EXPECT_EQ(program->err().contains(title.toUtf8()), !told) << program->describe();
    }
}

// A backup copied over the library in place while the program sits idle (cp over the file: the same file,
// written anew): the program says that another program overwrote it, writes nothing into it (no log, nothing
// at its end), and leaves it so that the next start opens it as the backup was, whole, with no damage said;
// that start first tells what happened.
TEST(LibraryLossIdle, ABackupCopiedOverTheLibraryStaysAsItWasCopied) {
    const QString root = testsupport::makeTempDir();
    const QString folder = root + QStringLiteral("/library");
    const QString config = root + QStringLiteral("/config");
    const QString backup = root + QStringLiteral("/backup.sqlite");
    const std::unique_ptr<shelltest::ProgramRun> started = startIdle(root);
    shelltest::ProgramRun& program = *started;
    ASSERT_TRUE(program.out().contains("steps done")) << program.describe();
    // The backup: the library as it was, before a request wrote to it through the running program's log.
    {
        QFile file(storeOf(folder));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QFile copy(backup);
        ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
        ASSERT_EQ(copy.write(file.readAll()), file.size());
    }
    const QString id = firstValue(storeOf(folder), "SELECT id FROM CDBook ORDER BY Z_PK LIMIT 1");
    std::unique_ptr<shelltest::ProgramRun> intents;
    request(intents, folder, addQuote(id, QStringLiteral("Saved after the backup was made.")));
    ASSERT_TRUE(intents->out().contains("\"code\":4")) << intents->describe();
    QFile restored(backup);
    ASSERT_TRUE(restored.open(QIODevice::ReadOnly));
    const QByteArray bytes = restored.readAll();
    {
        QFile file(storeOf(folder));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }
    ASSERT_TRUE(program.waitFor([&] { return program.err().contains("was overwritten by another program"); }))
        << program.describe();
    program.signal(SIGTERM);
    ASSERT_TRUE(program.waitForEnd()) << program.describe();
    EXPECT_TRUE(program.endedWith(1)) << program.describe();
    QFile after(storeOf(folder));
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), bytes) << "the program wrote into the file after it was overwritten";
    EXPECT_FALSE(QFileInfo::exists(storeOf(folder) + QStringLiteral("-wal")));
    EXPECT_FALSE(QFileInfo::exists(storeOf(folder) + QStringLiteral("-shm")));
    EXPECT_FALSE(QFileInfo::exists(storeOf(folder) + QStringLiteral("-damaged")));

    QProcessEnvironment driven = shelltest::drivenEnvironment(
        folder, config,
        {QStringLiteral("see:Shelvara lost your library file when it last had it open"),
         QStringLiteral("see:was overwritten by another program"), QStringLiteral("click:Continue"),
         QStringLiteral("see:Library")});
    driven.insert(QStringLiteral("SHELVARA_CACHE_DIR"), root + QStringLiteral("/cache"));
    shelltest::ProgramRun next(QStringLiteral(SHELVARA_PROGRAM), {}, driven);
    ASSERT_TRUE(next.waitFor([&] { return next.out().contains("steps done"); })) << next.describe();
    next.signal(SIGTERM);
    ASSERT_TRUE(next.waitForEnd()) << next.describe();
    EXPECT_TRUE(next.endedWith(0)) << next.describe();
    EXPECT_FALSE(next.err().contains("damaged")) << next.describe();
    EXPECT_EQ(shelltest::integrity(storeOf(folder)), QStringLiteral("ok"));
    EXPECT_FALSE(firstValue(storeOf(folder), "SELECT quoteList FROM CDBook").contains("after the backup"));
}

// Asked to end from its loss alert, as a user does (the Quit key, the menu's Quit, the window's close button,
// through the window system), the program ends by its ordered end with status 1, never by a signal, however
// the file went; the copy it kept of what it saved stays whole.
TEST(LibraryLossIdle, AskedToEndFromItsAlertItEndsWithStatusOne) {
    enum class Fate { removed, movedAlone };
    struct Way {
        const char* label;
        const char* step;
    };
    const Way ways[] = {{"Ctrl+Q", "keys:Ctrl+Q"},
                        {"File > Quit", "menu:File/Quit Shelvara"},
                        {"the main window's close button", "wmclose:Shelvara"}};
    for (const Fate fate : {Fate::removed, Fate::movedAlone})
        for (const Way& way : ways) {
            SCOPED_TRACE(std::string(fate == Fate::removed ? "removed" : "moved alone") + ", " + way.label);
            const QString root = testsupport::makeTempDir();
            const QString folder = root + QStringLiteral("/library");
            const std::unique_ptr<shelltest::ProgramRun> started =
                startIdle(root, {QStringLiteral("see:Shelvara can no longer write to your library file"),
                                 QLatin1String(way.step)});
            shelltest::ProgramRun& program = *started;
            ASSERT_TRUE(program.out().contains("step done: see:Library")) << program.describe();
            if (fate == Fate::removed) {
                ASSERT_TRUE(QFile::remove(storeOf(folder)));
            } else {
                ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/new")));
                ASSERT_TRUE(QFile::rename(storeOf(folder), storeOf(root + QStringLiteral("/new"))));
            }
            ASSERT_TRUE(program.waitForEnd()) << program.describe();
            EXPECT_EQ(program.process().exitStatus(), QProcess::NormalExit) << program.describe();
            EXPECT_TRUE(program.endedWith(1)) << program.describe();
            EXPECT_TRUE(program.out().contains("steps done")) << program.describe();
            const QString kept =
                fate == Fate::removed ? keptCopyNamed(program.err()) : storeOf(root + QStringLiteral("/new"));
            ASSERT_FALSE(kept.isEmpty()) << program.describe();
            EXPECT_EQ(shelltest::integrity(kept), QStringLiteral("ok"));
        }
}

// The Quit key pressed through the window system just as the file goes: the alert may come, and the windows
// go, while the key's events still pass (the driver's key once went on into a window that its press had
// ended, and the program died of it, now and then under load). Several programs at once, so that a run
// meets that moment: each ends by its ordered end, never by a signal, with status 1 once it knew of the loss
// (0 when its end came first).
TEST(LibraryLossIdle, TheQuitKeyAsTheFileGoesEndsTheProgramInOrder) {
    constexpr int programs = 8;
    struct Run {
        QString root;
        QString cue;
        std::unique_ptr<shelltest::ProgramRun> program;
    };
    std::vector<Run> runs(programs);
    for (Run& run : runs) {
        run.root = testsupport::makeTempDir();
        run.cue = run.root + QStringLiteral("/go");
        run.program = startIdle(run.root, {QStringLiteral("wait:") + run.cue, QStringLiteral("keys:Ctrl+Q")});
    }
    for (Run& run : runs) {
        ASSERT_TRUE(run.program->out().contains("step done: see:Library")) << run.program->describe();
        ASSERT_TRUE(QFile::remove(storeOf(run.root + QStringLiteral("/library"))));
        QFile(run.cue).open(QIODevice::WriteOnly);
    }
    for (Run& run : runs) {
        shelltest::ProgramRun& program = *run.program;
        ASSERT_TRUE(program.waitForEnd()) << program.describe();
        EXPECT_EQ(program.process().exitStatus(), QProcess::NormalExit) << program.describe();
        EXPECT_TRUE(program.endedWith(1) || program.endedWith(0)) << program.describe();
        EXPECT_TRUE(program.out().contains("step done: keys:Ctrl+Q")) << program.describe();
    }
}
