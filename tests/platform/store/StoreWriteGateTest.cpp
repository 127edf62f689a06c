// Whether a process may read or write a store file, decided in one place: only while the store's path names
// the file it opened, with that one name, and its log and index are the ones it uses. Whatever becomes of the
// file while the store is open (moved, moved to another disk, removed, replaced, its log or index removed),
// every book the store saved ends in a file that has a name, which the gate's sentence names: the file where
// it now is when the log could be folded into it, else a copy kept beside the old path; and no file put at
// the path takes the old log for its own. No connection makes a new store where the file was. The day's pass
// of the whole-file check is the file's, whatever path reaches it, and a program already running sees it
// dropped.

#include "platform/store/StoreWriteGate.h"
#include "StoreTestModel.h"
#include "platform/core/Clock.h"
#include "platform/core/UserDefaults.h"
#include "platform/store/SqliteConnection.h"
#include "platform/store/SqliteTransaction.h"
#include "platform/store/StoreCheckRecord.h"
#include "platform/store/StoreDamage.h"
#include "platform/store/StoreDamageRecord.h"
#include "platform/store/StoreError.h"
#include "platform/store/StoreIntegrityCheck.h"
#include "support/StartedProgram.h"
#include "support/TestEnvironment.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace platform;
using namespace storetest;

namespace {

VoidResult saveBook(const Store& store, const QString& id) {
    VoidResult saved;
    on(store, [&] {
        insertBook(*store.context, id, u"Title "_qs + id);
        saved = store.context->save();
        if (!saved)
            store.context->rollback();
    });
    return saved;
}

Result<qint64> countBooks(const Store& store) {
    Result<qint64> books = 0;
    on(store, [&] {
        FetchRequest request(u"Book"_qs);
        books = store.context->count(request);
    });
    return books;
}

// The books of the file read by plain SQLite: by itself, without any log beside it (`alone`; -1 when it
// cannot be read so, its tables still in the log), or as SQLite reads it, with the log and index beside it.
qint64 booksIn(const QString& path, bool alone) {
    sqlite3* db = nullptr;
    const QByteArray uri = "file:" + QFile::encodeName(path) + (alone ? "?immutable=1" : "");
    qint64 count = -1;
    if (sqlite3_open_v2(uri.constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT count(*) FROM Book", -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW)
            count = sqlite3_column_int64(statement, 0);
        sqlite3_finalize(statement);
    }
    sqlite3_close_v2(db);
    return count;
}

qint64 booksInFileAlone(const QString& path) {
    return booksIn(path, true);
}

qint64 booksWithItsLog(const QString& path) {
    return booksIn(path, false);
}

QString integrityOf(const QString& path) {
    sqlite3* db = nullptr;
    QString result;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) ==
        SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW)
            result = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
        sqlite3_finalize(statement);
    }
    sqlite3_close_v2(db);
    return result;
}

QByteArray digest(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

qint64 sizeOf(const QString& path) {
    return QFileInfo(path).exists() ? QFileInfo(path).size() : -1;
}

bool rename(const QString& from, const QString& to) {
    return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

// A program that only reads the store at `path` (made already).
Store openReaderAt(const QString& path) {
    Store store;
    store.path = path;
    store.coordinator = std::make_shared<PersistentStoreCoordinator>(makeModel());
    StoreDescription description(path);
    description.readOnly = true;
    const VoidResult opened = store.coordinator->addPersistentStore(description);
    EXPECT_TRUE(opened) << opened.error().message().toStdString();
    store.context = std::make_shared<ManagedObjectContext>();
    store.context->setPersistentStoreCoordinator(store.coordinator);
    return store;
}

std::optional<qint64> versionOf(const Store& store) {
    std::optional<qint64> version;
    on(store, [&] { version = store.context->storeVersion(); });
    return version;
}

// Another program that reads the file, its read begun when take() returns and held until release().
class OtherReader {
public:
    ~OtherReader() { release(); }
    ::testing::AssertionResult take(const QString& path) {
        m_program.start(QStringLiteral(STORE_READ_HELPER), {path});
        if (!m_program.waitForStarted())
            return ::testing::AssertionFailure() << "the reader did not start";
        QByteArray said;
        if (!testsupport::waitUntil([&] {
                m_program.waitForReadyRead(50);
                said += m_program.readAllStandardOutput();
                return said.contains("held") || m_program.state() == QProcess::NotRunning;
            }) ||
            !said.contains("held"))
            return ::testing::AssertionFailure() << "the reader holds no read: " << said.toStdString()
                                                 << m_program.readAllStandardError().toStdString();
        return ::testing::AssertionSuccess();
    }
    void release() {
        if (m_program.state() == QProcess::NotRunning)
            return;
        m_program.closeWriteChannel();
        m_program.waitForFinished();
    }

private:
    testsupport::StartedProgram m_program;
};

} // namespace

// A store that saved two books (both still in its log only; with another program reading since before the
// second), then what happens to its file: nothing more is read or written, and both books are in a file that
// has a name, which the sentence names: the file where it now is when the log was folded into it (nothing
// held the log back, and a name reaches it), else a copy kept beside the old path. What stays at the old
// names takes nothing of the lost file's log into a file put at the path; a file that stands there is left as
// it was.
TEST(StoreWriteGate, EveryBookSavedEndsInAFileThatHasANameWhateverBecameOfTheFile) {
    using Loss = StoreWriteGate::Loss;
    struct Fate {
        const char* label;
        // Does it to the store at `path`, answering where the store's file is now (empty: nowhere).
        std::function<QString(const QString& path)> change;
        Loss loss;
    };
    const Fate fates[] = {
        {"moved alone into another folder",
         [](const QString& path) {
             const QString moved = testsupport::makeTempDir() + u"/library.sqlite"_qs;
             EXPECT_TRUE(rename(path, moved));
             return moved;
         },
         Loss::moved},
        {"its folder renamed",
         [](const QString& path) {
             const QString folder = QFileInfo(path).absolutePath();
             EXPECT_TRUE(rename(folder, folder + u"-renamed"_qs));
             return QString(folder + u"-renamed/library.sqlite"_qs);
         },
         Loss::moved},
        {"moved to another disk (copied there, its name removed)",
         [](const QString& path) {
             EXPECT_TRUE(QFile::copy(path, testsupport::makeTempDir() + u"/library.sqlite"_qs));
             EXPECT_TRUE(QFile::remove(path));
             return QString();
         },
         Loss::removed},
        {"removed",
         [](const QString& path) {
             EXPECT_TRUE(QFile::remove(path));
             return QString();
         },
         Loss::removed},
        {"a copy renamed over it",
         [](const QString& path) {
             EXPECT_TRUE(QFile::copy(path, path + u".copy"_qs));
             EXPECT_TRUE(rename(path + u".copy"_qs, path));
             return QString();
         },
         Loss::replaced},
        {"its index removed",
         [](const QString& path) {
             EXPECT_TRUE(QFile::remove(path + u"-shm"_qs));
             return path;
         },
         Loss::logReplaced},
        {"its log removed",
         [](const QString& path) {
             EXPECT_TRUE(QFile::remove(path + u"-wal"_qs));
             return path;
         },
         Loss::logReplaced},
    };
    for (const Fate& fate : fates) {
        for (const bool otherRead : {false, true}) {
            SCOPED_TRACE(std::string(fate.label) + (otherRead ? ", another program reading" : ""));
            const QString path = testsupport::makeTempDir() + u"/library.sqlite"_qs;
            Store store = openStoreAt(path);
            OtherReader reader;
            ASSERT_TRUE(saveBook(store, u"B1"_qs));
            if (otherRead) {
                ASSERT_TRUE(reader.take(path));
            }
            ASSERT_TRUE(saveBook(store, u"B2"_qs));
            ASSERT_LT(booksInFileAlone(path), 1) << "the saved books are to be in the log only";
            const QString now = fate.change(path);
            const QByteArray atPath = digest(path);

            // Nothing more is written or read.
            const VoidResult saved = saveBook(store, u"B3"_qs);
            ASSERT_FALSE(saved);
            EXPECT_TRUE(saved.error().is(StoreError::lost)) << saved.error().message().toStdString();
            const Result<qint64> read = countBooks(store);
            ASSERT_FALSE(read);
            EXPECT_TRUE(read.error().is(StoreError::lost)) << read.error().message().toStdString();
            auto later = store.coordinator->openConnection();
            ASSERT_FALSE(later);
            EXPECT_TRUE(later.error().is(StoreError::lost));
            EXPECT_EQ(store.coordinator->copyLogIntoFile(), PersistentStoreCoordinator::LogCopy::none);

            // Both books where the sentence says.
            const auto lost = StoreWriteGate::lost(path);
            ASSERT_TRUE(lost);
            EXPECT_EQ(lost->loss, fate.loss);
            const QString said = StoreWriteGate::message(*lost);
            EXPECT_TRUE(said.contains(QFileInfo(path).absoluteFilePath())) << said.toStdString();
            // Folded where a name reaches the file; else, a log that still holds something went along with a
            // file that has a name, or a copy was kept.
            const bool foldable = !now.isEmpty() && !otherRead;
            const bool alongWithItsLog = !now.isEmpty() && otherRead && fate.loss != Loss::logReplaced;
            EXPECT_EQ(lost->folded, foldable) << said.toStdString();
            EXPECT_EQ(lost->logMovedAlong, alongWithItsLog) << said.toStdString();
            if (fate.loss == Loss::moved) {
                EXPECT_EQ(QFileInfo(lost->nowAt).canonicalFilePath(), QFileInfo(now).canonicalFilePath());
                EXPECT_TRUE(said.contains(lost->nowAt)) << said.toStdString();
            }
            if (foldable) {
                EXPECT_TRUE(lost->keptAt.isEmpty());
                EXPECT_EQ(booksInFileAlone(now), 2);
            } else if (alongWithItsLog) {
                EXPECT_TRUE(lost->keptAt.isEmpty());
                EXPECT_TRUE(said.contains(u"with its log"_qs)) << said.toStdString();
                EXPECT_EQ(booksWithItsLog(now), 2);
                EXPECT_EQ(integrityOf(now), u"ok"_qs);
            } else {
                ASSERT_FALSE(lost->keptAt.isEmpty()) << said.toStdString() << lost->keptFailure.toStdString();
                EXPECT_TRUE(said.contains(lost->keptAt)) << said.toStdString();
                EXPECT_EQ(QFileInfo(lost->keptAt).absolutePath(), QFileInfo(path).absolutePath());
                EXPECT_TRUE(QFileInfo(lost->keptAt).fileName().startsWith(u"library.sqlite-kept-"_qs));
                EXPECT_EQ(booksInFileAlone(lost->keptAt), 2);
                EXPECT_EQ(integrityOf(lost->keptAt), u"ok"_qs);
                EXPECT_EQ(QFileInfo(lost->keptAt).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
            }
            // No file put at the path finds the lost file's log at its names.
            if (fate.loss != Loss::logReplaced) {
                EXPECT_LE(sizeOf(path + u"-wal"_qs), 0);
                if (otherRead) {
                    EXPECT_FALSE(QFileInfo::exists(path + u"-shm"_qs));
                }
            }
            reader.release();
            store = Store();
            if (fate.loss == Loss::replaced) {
                EXPECT_EQ(digest(path), atPath) << "the file at the path was changed";
            }
            if (fate.loss == Loss::moved || fate.loss == Loss::removed) {
                EXPECT_FALSE(QFileInfo::exists(path)) << "a file was made at the old place";
            }
            if (foldable) {
                EXPECT_EQ(booksInFileAlone(now), 2);
            }
            if (alongWithItsLog) {
                EXPECT_EQ(booksWithItsLog(now), 2);
                EXPECT_EQ(integrityOf(now), u"ok"_qs);
            }
        }
    }
}

// A log and an index left where no store file stands (another file's, moved away) are not taken for a new
// store made there: the index goes, a log that holds something is set aside, and the new store is empty and
// whole.
TEST(StoreWriteGate, ANewStoreTakesNoLogLeftWhereItIsMade) {
    const QString other = testsupport::makeTempDir() + u"/library.sqlite"_qs;
    sqlite3* writer = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(other).constData(), &writer), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(writer,
                           "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0; CREATE TABLE ZBOOK(x); "
                           "INSERT INTO ZBOOK VALUES (1), (2), (3);",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    // The store at its own path, and at a link to a file not made yet in another folder, where the log was
    // left (SQLite names the log after the file the link leads to).
    for (const bool linked : {false, true}) {
        SCOPED_TRACE(linked ? "through a link to a missing file" : "at its path");
        const QString folder = testsupport::makeTempDir();
        const QString file = folder + u"/library.sqlite"_qs;
        QString path = file;
        if (linked) {
            path = testsupport::makeTempDir() + u"/library.sqlite"_qs;
            ASSERT_TRUE(QFile::link(file, path));
        }
        ASSERT_TRUE(QFile::copy(other + u"-wal"_qs, file + u"-wal"_qs));
        ASSERT_TRUE(QFile::copy(other + u"-shm"_qs, file + u"-shm"_qs));
        const QByteArray log = digest(file + u"-wal"_qs);

        Store store = openStoreAt(path);
        ASSERT_TRUE(saveBook(store, u"B1"_qs));
        qint64 books = -1;
        on(store, [&] {
            FetchRequest request(u"Book"_qs);
            books = store.context->count(request).value_or(-1);
        });
        EXPECT_EQ(books, 1);
        EXPECT_TRUE(QFileInfo(file).isFile());
        const QStringList aside = QDir(folder).entryList({u"library.sqlite-wal-left-*"_qs}, QDir::Files);
        ASSERT_EQ(aside.size(), 1) << QDir(folder).entryList().join(u' ').toStdString();
        EXPECT_EQ(digest(folder + u'/' + aside.first()), log);
    }
    sqlite3_close_v2(writer);
}

// The day's pass belongs to the file: noted through a link to its folder, it holds through its real path
// too, and dropped through either it is gone for both; a copy of the file has none. A program whose
// preferences were read before another program dropped the pass sees it gone at its next look.
TEST(StoreWriteGate, TheDaysPassIsTheFilesWhateverPathReachesIt) {
    const QString folder = testsupport::makeTempDir();
    const QString real = folder + u"/library.sqlite"_qs;
    {
        Store store = openStoreAt(real);
        ASSERT_TRUE(saveBook(store, u"B1"_qs));
    }
    const QString link = testsupport::makeTempDir() + u"/linked"_qs;
    ASSERT_TRUE(QFile::link(folder, link));
    const QString throughLink = link + u"/library.sqlite"_qs;
    const QString copy = testsupport::makeTempDir() + u"/library.sqlite"_qs;
    ASSERT_TRUE(QFile::copy(real, copy));

    const QString config = testsupport::makeTempDir();
    UserDefaults running(config + u"/shelvara.json"_qs);
    StoreCheckRecord::notePassed(running, throughLink);
    EXPECT_FALSE(StoreWriteGate::wholeCheckIsDue(running, throughLink));
    EXPECT_FALSE(StoreWriteGate::wholeCheckIsDue(running, real));
    EXPECT_TRUE(StoreWriteGate::wholeCheckIsDue(running, copy));

    // Another program drops the pass, through the real path, from the preferences beside its own.
    UserDefaults other(config + u"/shelvara-intents.json"_qs);
    EXPECT_EQ(StoreCheckRecord::dropPasses(other, real), QStringList());
    EXPECT_TRUE(StoreWriteGate::wholeCheckIsDue(running, throughLink));
    EXPECT_TRUE(StoreWriteGate::wholeCheckIsDue(running, real));
    EXPECT_TRUE(StoreCheckRecord::isDue(UserDefaults(running.filePath()), throughLink));
}

// Another library renamed over the file while programs still read the file it replaced (their reads began
// before its last save, so its log still holds what they hold back): a program that then opens the library
// at the path reads and writes that library's own books only; the other file's log is set aside, not taken.
TEST(StoreWriteGate, NoFileTakesTheLogOfTheFileItReplaced) {
    const QString path = testsupport::makeTempDir() + u"/library.sqlite"_qs;
    // The replacing library: three books of its own, in the file itself.
    const QString other = testsupport::makeTempDir() + u"/library.sqlite"_qs;
    {
        Store library = openStoreAt(other);
        for (const QString& id : {u"X1"_qs, u"X2"_qs, u"X3"_qs})
            ASSERT_TRUE(saveBook(library, id));
        ASSERT_EQ(library.coordinator->copyLogIntoFile(), PersistentStoreCoordinator::LogCopy::whole);
    }
    ASSERT_EQ(booksInFileAlone(other), 3);
    // The replaced one, written by a program that has ended, its log held back by a reader that has not.
    OtherReader reader;
    {
        Store writer = openStoreAt(path);
        ASSERT_TRUE(saveBook(writer, u"B1"_qs));
        ASSERT_TRUE(reader.take(path));
        for (int index = 2; index <= 10; ++index)
            ASSERT_TRUE(saveBook(writer, u"B"_qs + QString::number(index)));
    }
    ASSERT_GT(sizeOf(path + u"-wal"_qs), 0) << "the log is to hold what the reader holds back";
    ASSERT_TRUE(rename(other, path));

    Store opened = openStoreAt(path);
    EXPECT_EQ(countBooks(opened).value_or(-1), 3);
    ASSERT_TRUE(saveBook(opened, u"X4"_qs));
    EXPECT_EQ(countBooks(opened).value_or(-1), 4);
    const QStringList aside =
        QDir(QFileInfo(path).absolutePath()).entryList({u"library.sqlite-wal-left-*"_qs}, QDir::Files);
    EXPECT_EQ(aside.size(), 1);
    opened = Store();
    reader.release();
    EXPECT_EQ(integrityOf(path), u"ok"_qs);
    Store again = openStoreAt(path);
    EXPECT_EQ(countBooks(again).value_or(-1), 4);
}

// The index, or the log, removed while another program has the library open: a program that opens the
// library then makes no second index (through which it and the other would each write the log as it alone
// sees it): it refuses, saying which file was removed, until the other program has let the library go.
TEST(StoreWriteGate, NoSecondIndexIsMadeBesideAProgramWhoseIndexOrLogWasRemoved) {
    for (const char* removed : {"-shm", "-wal"}) {
        SCOPED_TRACE(removed);
        const QString path = testsupport::makeTempDir() + u"/library.sqlite"_qs;
        OtherReader reader;
        {
            Store writer = openStoreAt(path);
            ASSERT_TRUE(saveBook(writer, u"B1"_qs));
            ASSERT_EQ(writer.coordinator->copyLogIntoFile(), PersistentStoreCoordinator::LogCopy::whole);
            ASSERT_TRUE(reader.take(path));
        }
        ASSERT_TRUE(QFile::remove(path + QString::fromLatin1(removed)));
        auto coordinator = std::make_shared<PersistentStoreCoordinator>(makeModel());
        StoreDescription description;
        description.url = path;
        const VoidResult opened = coordinator->addPersistentStore(description);
        ASSERT_FALSE(opened);
        EXPECT_TRUE(opened.error().message().contains(path + QString::fromLatin1(removed)))
            << opened.error().message().toStdString();
        EXPECT_FALSE(QFileInfo::exists(path + u"-shm"_qs) && QString::fromLatin1(removed) == u"-shm"_qs)
            << "a second index was made";
        coordinator.reset();
        reader.release();
        Store later = openStoreAt(path);
        EXPECT_EQ(countBooks(later).value_or(-1), 1);
    }
}

// A file with a second name (a hard link) is not written, through either name: a program that has it open
// already writes nothing once the link is made (its own reads go on), and no program opens it, for writing or
// reading (a reader through the other name would keep an index of its own). Once the second name is gone,
// the store writes again.
TEST(StoreWriteGate, AFileWithASecondNameIsNotWritten) {
    const QString path = testsupport::makeTempDir() + u"/library.sqlite"_qs;
    const QString second = testsupport::makeTempDir() + u"/library.sqlite"_qs;
    Store store = openStoreAt(path);
    ASSERT_TRUE(saveBook(store, u"B1"_qs));
    ASSERT_EQ(::link(QFile::encodeName(path).constData(), QFile::encodeName(second).constData()), 0);
    const VoidResult saved = saveBook(store, u"B2"_qs);
    ASSERT_FALSE(saved);
    EXPECT_TRUE(saved.error().is(StoreError::linked)) << saved.error().message().toStdString();
    EXPECT_TRUE(saved.error().message().contains(u"2 names"_qs)) << saved.error().message().toStdString();
    EXPECT_EQ(countBooks(store).value_or(-1), 1);
    EXPECT_FALSE(StoreWriteGate::lost(path));
    for (const QString& name : {path, second}) {
        for (const bool readOnly : {false, true}) {
            auto coordinator = std::make_shared<PersistentStoreCoordinator>(makeModel());
            StoreDescription description;
            description.url = name;
            description.readOnly = readOnly;
            const VoidResult opened = coordinator->addPersistentStore(description);
            ASSERT_FALSE(opened) << name.toStdString();
            EXPECT_TRUE(opened.error().is(StoreError::linked));
        }
    }
    EXPECT_FALSE(QFileInfo::exists(second + u"-shm"_qs));
    EXPECT_FALSE(QFileInfo::exists(second + u"-wal"_qs));
    ASSERT_TRUE(QFile::remove(second));
    EXPECT_TRUE(saveBook(store, u"B2"_qs));
    EXPECT_EQ(countBooks(store).value_or(-1), 2);
}

// A write transaction that began while the file was the store's, and commits once it no longer is: the look
// at the commit keeps what it wrote out of the file and its log.
TEST(StoreWriteGate, AWriteThatCommitsAfterItsFileWasLostIsRolledBack) {
    const QString path = testsupport::makeTempDir() + u"/library.sqlite"_qs;
    Store store = openStoreAt(path);
    ASSERT_TRUE(saveBook(store, u"B1"_qs));
    auto connection = store.coordinator->openConnection();
    ASSERT_TRUE(connection);
    auto transaction = SqliteTransaction::begin(**connection, SqliteTransaction::Kind::write);
    ASSERT_TRUE(transaction);
    ASSERT_TRUE(
        (*connection)->exec("INSERT INTO Book (id, state, rating, pages, read) VALUES ('B2', '', 0, 0, 0)"));
    const QString moved = testsupport::makeTempDir() + u"/library.sqlite"_qs;
    ASSERT_TRUE(rename(path, moved));
    const VoidResult committed = transaction->commit();
    ASSERT_FALSE(committed);
    EXPECT_TRUE(committed.error().is(StoreError::lost)) << committed.error().message().toStdString();
    connection->reset();
    store = Store();
    EXPECT_EQ(booksInFileAlone(moved), 1);
}

// A store let go once its file was lost, with nothing read or written meanwhile: its end looks at the path
// and keeps what it saved (a copy beside the old path, for a file removed).
TEST(StoreWriteGate, AStoreLetGoLooksAtItsFileOnceMore) {
    const QString path = testsupport::makeTempDir() + u"/library.sqlite"_qs;
    {
        Store store = openStoreAt(path);
        ASSERT_TRUE(saveBook(store, u"B1"_qs));
        ASSERT_TRUE(QFile::remove(path));
    }
    const QStringList kept =
        QDir(QFileInfo(path).absolutePath()).entryList({u"library.sqlite-kept-*"_qs}, QDir::Files);
    ASSERT_EQ(kept.size(), 1) << QDir(QFileInfo(path).absolutePath()).entryList().join(u' ').toStdString();
    EXPECT_EQ(booksInFileAlone(QFileInfo(path).absolutePath() + u'/' + kept.first()), 1);
    EXPECT_FALSE(QFileInfo::exists(path));
}

// Nothing makes a library where the store's file was: no connection of the store, none of the store's own
// work (the log's copy, the whole-file check), and no connection opened on its own for an existing file.
TEST(StoreWriteGate, NoConnectionMakesAFileWhereTheStoresFileWas) {
    const QString path = testsupport::makeTempDir() + u"/library.sqlite"_qs;
    Store store = openStoreAt(path);
    ASSERT_TRUE(saveBook(store, u"B1"_qs));
    ASSERT_TRUE(QFile::remove(path));
    const std::pair<const char*, std::function<void()>> openers[] = {
        {"a connection of the store", [&] { (void)store.coordinator->openConnection(); }},
        {"the log's copy", [&] { (void)store.coordinator->copyLogIntoFile(); }},
        {"the whole-file check", [&] { (void)StoreIntegrityCheck(path).run(); }},
        {"a connection for an existing file",
         [&] { (void)SqliteConnection::open(path, SqliteConnection::Creation::existingOnly); }},
        {"a reading connection", [&] { (void)SqliteConnection::openReadOnly(path); }},
    };
    for (const auto& [label, open] : openers) {
        SCOPED_TRACE(label);
        open();
        EXPECT_FALSE(QFileInfo::exists(path));
    }
}

// Damage that a program meets in a file that was moved, replaced or removed is not the file at the path
// now: nothing is recorded beside the path, and the program itself writes nothing more anyway.
TEST(StoreWriteGate, DamageMetInALostFileIsNotRecordedBesideThePath) {
    const QString path = testsupport::makeTempDir() + u"/library.sqlite"_qs;
    Store store = openStoreAt(path);
    ASSERT_TRUE(saveBook(store, u"B1"_qs));
    ASSERT_TRUE(QFile::copy(path, path + u".copy"_qs));
    ASSERT_TRUE(rename(path + u".copy"_qs, path));
    StoreDamage::report(path, u"database disk image is malformed"_qs);
    EXPECT_TRUE(StoreDamage::isDamaged(path));
    EXPECT_EQ(StoreDamageRecord::read(path).kind, StoreDamageRecord::Kind::none);
    EXPECT_FALSE(QFileInfo::exists(StoreDamageRecord::pathFor(path)));
}

// A lost file is done with for the whole-file check (nothing more is written to it), and no pass is noted
// for what its path names now; the pass of the file is not inherited by a file made at once in the place of
// a removed one, whatever inode number it gets.
TEST(StoreWriteGate, ThePassOfTheCheckStaysWithTheFileItWasTakenFor) {
    const QString config = testsupport::makeTempDir();
    UserDefaults preferences(config + u"/shelvara.json"_qs);
    const auto passes = [&] {
        int found = 0;
        for (const QString& key : preferences.keys())
            found += key.startsWith(u"storeCheckPassed:"_qs) ? 1 : 0;
        return found;
    };
    const QString path = testsupport::makeTempDir() + u"/library.sqlite"_qs;
    {
        Store store = openStoreAt(path);
        ASSERT_TRUE(saveBook(store, u"B1"_qs));
        ASSERT_TRUE(QFile::copy(path, path + u".copy"_qs));
        ASSERT_TRUE(rename(path + u".copy"_qs, path));
        EXPECT_FALSE(saveBook(store, u"B2"_qs));
        EXPECT_FALSE(StoreWriteGate::wholeCheckIsDue(preferences, path));
        StoreCheckRecord::notePassed(preferences, path);
        EXPECT_EQ(passes(), 0) << "a pass was noted for the file that took the lost one's place";
    }
    // Noted for a file, then the file removed and another made at once in its place (the same inode number,
    // where the file system hands it out again, is what this guards against; the file is a new one either
    // way).
    const QString next = testsupport::makeTempDir() + u"/library.sqlite"_qs;
    {
        Store store = openStoreAt(next);
        ASSERT_TRUE(saveBook(store, u"B1"_qs));
    }
    StoreCheckRecord::notePassed(preferences, next);
    ASSERT_EQ(passes(), 1);
    ASSERT_FALSE(StoreCheckRecord::isDue(preferences, next));
    QFile original(next);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    const QByteArray bytes = original.readAll();
    original.close();
    ASSERT_TRUE(QFile::remove(next));
    QFile made(next);
    ASSERT_TRUE(made.open(QIODevice::WriteOnly));
    ASSERT_EQ(made.write(bytes), bytes.size());
    made.close();
    EXPECT_TRUE(StoreCheckRecord::isDue(preferences, next));
}

// A path that cannot be looked at for another reason than a missing file (a folder in a loop of links, an
// I/O error, a lost network mount) is no loss: nothing is written meanwhile, reads go on, and once it can be
// looked at again the store writes as before.
TEST(StoreWriteGate, APathThatCannotBeLookedAtIsNoLoss) {
    const QString folder = testsupport::makeTempDir();
    const QString path = folder + u"/library.sqlite"_qs;
    Store store = openStoreAt(path);
    ASSERT_TRUE(saveBook(store, u"B1"_qs));
    ASSERT_TRUE(rename(folder, folder + u"-away"_qs));
    ASSERT_TRUE(QFile::link(folder, folder)); // a link to itself: looking through it fails with ELOOP
    const VoidResult saved = saveBook(store, u"B2"_qs);
    ASSERT_FALSE(saved);
    EXPECT_FALSE(saved.error().is(StoreError::lost)) << saved.error().message().toStdString();
    EXPECT_TRUE(saved.error().message().contains(u"cannot be looked at"_qs))
        << saved.error().message().toStdString();
    EXPECT_EQ(countBooks(store).value_or(-1), 1);
    EXPECT_FALSE(StoreWriteGate::lost(path));
    ASSERT_TRUE(QFile::remove(folder));
    ASSERT_TRUE(rename(folder + u"-away"_qs, folder));
    EXPECT_TRUE(saveBook(store, u"B2"_qs));
    EXPECT_EQ(countBooks(store).value_or(-1), 2);
}

// A read looks at the path only once in a while (a look is a system call, a tenth of a quick read's time),
// and at once when the system tells the store's change monitor that a name in the file's folder changed: a
// file replaced, moved or removed is refused to the next read after that word, however recently a read
// looked. (The interval made long here: only the monitor's word can call for the look.)
TEST(StoreWriteGate, TheMonitorsWordOfAChangedNameCallsForALookAtTheNextRead) {
    const StoreWriteGate::ReadLookScope rarely(std::chrono::hours(1));
    const std::pair<const char*, std::function<void(const QString&)>> changes[] = {
        {"replaced",
         [](const QString& path) {
             ASSERT_TRUE(QFile::copy(path, path + u".copy"_qs));
             ASSERT_TRUE(rename(path + u".copy"_qs, path));
         }},
        {"moved into another folder",
         [](const QString& path) {
             ASSERT_TRUE(rename(path, testsupport::makeTempDir() + u"/library.sqlite"_qs));
         }},
        {"its folder moved",
         [](const QString& path) {
             const QString folder = QFileInfo(path).absolutePath();
             ASSERT_TRUE(rename(folder, folder + u"-moved"_qs));
         }},
    };
    for (const auto& [label, change] : changes) {
        SCOPED_TRACE(label);
        const QString path = testsupport::makeTempDir() + u"/library.sqlite"_qs;
        Store store = openStoreAt(path, true);
        ASSERT_TRUE(saveBook(store, u"B1"_qs));
        ASSERT_EQ(countBooks(store).value_or(-1), 1);
        change(path);
        EXPECT_TRUE(testsupport::waitUntil([&] {
            const Result<qint64> read = countBooks(store);
            return !read && read.error().is(StoreError::lost);
        })) << "the read was not refused";
    }
}

// A file moved on again while its program waits for another program's read to let its log go (the fold's
// wait): the log goes along to where the file is once the wait is over, not where it was first seen; a file
// put back in its place keeps its log beside it, and the sentence says it is back.
TEST(StoreWriteGate, AFileMovedOnDuringTheFoldsWaitTakesItsLogToWhereItEnds) {
    for (const bool putBack : {false, true}) {
        SCOPED_TRACE(putBack ? "put back in its place" : "moved on into another folder");
        const QString path = testsupport::makeTempDir() + u"/library.sqlite"_qs;
        const QString first = testsupport::makeTempDir() + u"/library.sqlite"_qs;
        const QString last = putBack ? path : testsupport::makeTempDir() + u"/library.sqlite"_qs;
        Store store = openStoreAt(path);
        OtherReader reader;
        ASSERT_TRUE(saveBook(store, u"B1"_qs));
        ASSERT_TRUE(reader.take(path));
        ASSERT_TRUE(saveBook(store, u"B2"_qs));
        ASSERT_TRUE(rename(path, first));
        VoidResult saved;
        std::thread saving([&] { saved = saveBook(store, u"B3"_qs); });
        // The loss is known at once; its fold waits for the reader meanwhile.
        EXPECT_TRUE(testsupport::waitUntil([&] { return StoreWriteGate::lost(path).has_value(); }));
        EXPECT_TRUE(rename(first, last));
        saving.join();
        EXPECT_FALSE(saved);
        const auto lost = StoreWriteGate::lost(path);
        ASSERT_TRUE(lost);
        const QString said = StoreWriteGate::message(*lost);
        EXPECT_EQ(lost->loss, StoreWriteGate::Loss::moved);
        EXPECT_EQ(QFileInfo(lost->nowAt).canonicalFilePath(), QFileInfo(last).canonicalFilePath());
        EXPECT_TRUE(lost->logMovedAlong) << said.toStdString();
        EXPECT_EQ(lost->putBack, putBack) << said.toStdString();
        EXPECT_EQ(said.contains(u"back in its place"_qs), putBack) << said.toStdString();
        EXPECT_EQ(said.contains(u"moved to "_qs + lost->nowAt), !putBack) << said.toStdString();
        EXPECT_FALSE(QFileInfo::exists(first + u"-wal"_qs));
        reader.release();
        store = Store();
        EXPECT_EQ(booksWithItsLog(last), 2);
        EXPECT_EQ(integrityOf(last), u"ok"_qs);
    }
}

// The version that a refresh compares (whether another connection committed since) is read as any read is:
// once the store's file was replaced by another library, it gives nothing, for a program that writes and
// for one that only reads, whether the gate took the loss up before or the version's own look finds it, and
// also for a context whose connection is first opened after the replacement (a reader's opens on the file
// that now stands at the path): it never gives the version of another file than the store's own.
TEST(StoreWriteGate, TheStoreVersionIsReadOnlyOfTheStoresOwnFile) {
    // Every read looks at the path: what finds the loss is the version's own look, not an earlier read's.
    const StoreWriteGate::ReadLookScope everyRead(std::chrono::milliseconds(0));
    const auto replaceAndAsk = [](bool readOnly, bool connectedBefore, bool takenUpBefore) {
        const QString path = testsupport::makeTempDir() + u"/library.sqlite"_qs;
        const QString other = testsupport::makeTempDir() + u"/library.sqlite"_qs;
        {
            Store library = openStoreAt(other);
            for (const QString& id : {u"X1"_qs, u"X2"_qs, u"X3"_qs})
                ASSERT_TRUE(saveBook(library, id));
        }
        Store store = openStoreAt(path);
        ASSERT_TRUE(saveBook(store, u"B1"_qs));
        if (readOnly) {
            store = Store();
            store = openReaderAt(path);
        }
        ASSERT_TRUE(versionOf(store));
        ASSERT_TRUE(rename(other, path));
        if (takenUpBefore) {
            ASSERT_TRUE(StoreWriteGate::verify(path));
        } else {
            ASSERT_FALSE(StoreWriteGate::lost(path));
        }
        if (!connectedBefore) {
            store.context = std::make_shared<ManagedObjectContext>();
            store.context->setPersistentStoreCoordinator(store.coordinator);
        }
        EXPECT_FALSE(versionOf(store));
        const auto lost = StoreWriteGate::lost(path);
        ASSERT_TRUE(lost) << "the version was read without a look at the path";
        EXPECT_EQ(lost->loss, StoreWriteGate::Loss::replaced);
        EXPECT_EQ(lost->wrote, !readOnly);
        EXPECT_FALSE(versionOf(store));
    };
    for (const bool readOnly : {false, true}) {
        for (const bool connectedBefore : {true, false}) {
            for (const bool takenUpBefore : {true, false}) {
                SCOPED_TRACE(
                    std::string(readOnly ? "a program that only reads" : "a program that writes") +
                    (connectedBefore ? ", connected before" : ", a context first connected after") +
                    (takenUpBefore ? ", the loss taken up before" : ", found by the version's look"));
                replaceAndAsk(readOnly, connectedBefore, takenUpBefore);
            }
        }
    }
}
