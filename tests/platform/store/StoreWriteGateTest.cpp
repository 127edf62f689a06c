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
#include "platform/store/MappedFileGuard.h"
#include "platform/store/SqliteConnection.h"
#include "platform/store/SqliteFileWatch.h"
#include "platform/store/SqliteTransaction.h"
#include "platform/store/StoreCheckRecord.h"
#include "platform/store/StoreDamage.h"
#include "platform/store/StoreDamageRecord.h"
#include "platform/store/StoreError.h"
#include "platform/store/StoreIntegrityCheck.h"
#include "platform/store/StoreLossRecord.h"
#include "support/StartedProgram.h"
#include "support/TestEnvironment.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTimeZone>
#include <atomic>
#include <climits>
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

// `count` books with a cover of 4 KiB each (ids `prefix`0, `prefix`1...), saved at once: a save that makes
// the log long, and the file with it once the log is copied into it.
VoidResult saveCoveredBooks(const Store& store, const QString& prefix, int count) {
    VoidResult saved;
    on(store, [&] {
        for (int book = 0; book < count; ++book)
            insertBook(*store.context, prefix + QString::number(book), u"Covered %1"_qs.arg(book))
                ->setValue(BookKeys::cover, QByteArray(4096, char('a' + book % 26)));
        saved = store.context->save();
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
            } else {
                // Wherever the fold did not empty the log into a file that has a name: a whole copy, which
                // needs nothing beside it, in the library's folder while it is there (never made again).
                ASSERT_FALSE(lost->keptAt.isEmpty()) << said.toStdString() << lost->keptFailure.toStdString();
                EXPECT_TRUE(said.contains(lost->keptAt)) << said.toStdString();
                EXPECT_EQ(QFileInfo(lost->keptAt).absolutePath(),
                          StoreWriteGate::keptCopyFolders(path).value(0));
                EXPECT_EQ(QFileInfo(lost->keptAt).absolutePath() == QFileInfo(path).absolutePath(),
                          QFileInfo(QFileInfo(path).absolutePath()).isDir());
                EXPECT_TRUE(QFileInfo(lost->keptAt).fileName().startsWith(u"library.sqlite-kept-"_qs));
                EXPECT_FALSE(lost->keptAt.contains(u"-partial-"_qs));
                EXPECT_EQ(booksInFileAlone(lost->keptAt), 2);
                EXPECT_EQ(integrityOf(lost->keptAt), u"ok"_qs);
                EXPECT_EQ(QFileInfo(lost->keptAt).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
            }
            if (alongWithItsLog) {
                EXPECT_TRUE(said.contains(u"with its log"_qs)) << said.toStdString();
                EXPECT_EQ(booksWithItsLog(now), 2);
                EXPECT_EQ(integrityOf(now), u"ok"_qs);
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
            if (QString(fate.label) == u"its folder renamed"_qs) {
                EXPECT_FALSE(QFileInfo::exists(QFileInfo(path).absolutePath()))
                    << "the folder was made again";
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

// The index, or the log, or both, removed while another program has the library open (both go when the file
// was moved away with them and put back alone): a program that opens the library then makes no second index
// or log (through which it and the other would each write the log as it alone sees it, and the other, as it
// ends, would copy its own log into the file and remove the new one by its name): it refuses, saying which
// file was removed, until the other program has let the library go.
TEST(StoreWriteGate, NoSecondIndexIsMadeBesideAProgramWhoseIndexOrLogWasRemoved) {
    for (const char* removed : {"-shm", "-wal", "-wal and -shm"}) {
        SCOPED_TRACE(removed);
        const QString path = testsupport::makeTempDir() + u"/library.sqlite"_qs;
        OtherReader reader;
        {
            Store writer = openStoreAt(path);
            ASSERT_TRUE(saveBook(writer, u"B1"_qs));
            ASSERT_EQ(writer.coordinator->copyLogIntoFile(), PersistentStoreCoordinator::LogCopy::whole);
            ASSERT_TRUE(reader.take(path));
        }
        const bool both = std::string(removed) == "-wal and -shm";
        for (const char* suffix : {"-shm", "-wal"}) {
            if (both || std::string(removed) == suffix) {
                ASSERT_TRUE(QFile::remove(path + QString::fromLatin1(suffix)));
            }
        }
        auto coordinator = std::make_shared<PersistentStoreCoordinator>(makeModel());
        StoreDescription description;
        description.url = path;
        const VoidResult opened = coordinator->addPersistentStore(description);
        ASSERT_FALSE(opened);
        EXPECT_TRUE(opened.error().is(StoreError::logInUse)) << opened.error().message().toStdString();
        EXPECT_TRUE(
            opened.error().message().contains(path + (both ? u"-shm"_qs : QString::fromLatin1(removed))))
            << opened.error().message().toStdString();
        EXPECT_FALSE(QFileInfo::exists(path + u"-shm"_qs) && std::string(removed) != "-wal")
            << "a second index was made";
        EXPECT_FALSE(both && QFileInfo::exists(path + u"-wal"_qs)) << "a second log was made";
        coordinator.reset();
        reader.release();
        Store later = openStoreAt(path);
        EXPECT_EQ(countBooks(later).value_or(-1), 1);
    }
}

// A file with a second name (a hard link) is not written, through either name: a program that has it open
// already writes nothing once the link is made (its own reads go on), and no program opens it for writing. A
// program that only reads opens it: nothing writes it through any name meanwhile. Once the second name is
// gone, the store writes again.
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
        auto coordinator = std::make_shared<PersistentStoreCoordinator>(makeModel());
        StoreDescription description;
        description.url = name;
        const VoidResult opened = coordinator->addPersistentStore(description);
        ASSERT_FALSE(opened) << name.toStdString();
        EXPECT_TRUE(opened.error().is(StoreError::linked));
        EXPECT_TRUE(opened.error().message().contains(u"cp -p "_qs))
            << opened.error().message().toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(second + u"-shm"_qs));
    EXPECT_FALSE(QFileInfo::exists(second + u"-wal"_qs));
    {
        Store reader;
        reader.path = path;
        reader.coordinator = std::make_shared<PersistentStoreCoordinator>(makeModel());
        StoreDescription description(path);
        description.readOnly = true;
        const VoidResult opened = reader.coordinator->addPersistentStore(description);
        ASSERT_TRUE(opened) << opened.error().message().toStdString();
        reader.context = std::make_shared<ManagedObjectContext>();
        reader.context->setPersistentStoreCoordinator(reader.coordinator);
        EXPECT_EQ(countBooks(reader).value_or(-1), 1);
    }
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

// SQLite's writes, held up at the first write into a log once armed: a save caught half-way through its
// commit, after it was let through.
namespace heldcommit {
using WriteCall = ssize_t (*)(int, const void*, size_t, off_t);
WriteCall systemWrite = nullptr;
std::atomic<bool> armed{false};
std::atomic<bool> writing{false};

ssize_t write(int descriptor, const void* bytes, size_t size, off_t offset) {
    if (armed.load()) {
        char name[PATH_MAX] = {};
        const QByteArray link = "/proc/self/fd/" + QByteArray::number(descriptor);
        const ssize_t length = ::readlink(link.constData(), name, sizeof name - 1);
        if (length > 4 && QByteArray(name, length).endsWith("-wal") && armed.exchange(false)) {
            writing = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        }
    }
    return systemWrite(descriptor, bytes, size, offset);
}
} // namespace heldcommit

// A save let through before its file was found replaced, still writing its frames as the loss is taken up:
// it is either refused or in the copy kept, never acknowledged and missing from every file.
TEST(StoreWriteGate, ASaveWhoseCommitIsUnderWayAsTheLossIsTakenUpIsInTheKeptCopy) {
    sqlite3_vfs* files = sqlite3_vfs_find(nullptr);
    ASSERT_TRUE(files && files->iVersion >= 3);
    heldcommit::systemWrite =
        reinterpret_cast<heldcommit::WriteCall>(files->xGetSystemCall(files, "pwrite64"));
    ASSERT_TRUE(heldcommit::systemWrite);
    ASSERT_EQ(
        files->xSetSystemCall(files, "pwrite64", reinterpret_cast<sqlite3_syscall_ptr>(&heldcommit::write)),
        SQLITE_OK);
    const auto restore = qScopeGuard([&] {
        files->xSetSystemCall(files, "pwrite64",
                              reinterpret_cast<sqlite3_syscall_ptr>(heldcommit::systemWrite));
    });
    const QString path = testsupport::makeTempDir() + u"/library.sqlite"_qs;
    Store store = openStoreAt(path);
    ASSERT_TRUE(saveBook(store, u"B1"_qs));
    auto connection = store.coordinator->openConnection();
    ASSERT_TRUE(connection);
    auto transaction = SqliteTransaction::begin(**connection, SqliteTransaction::Kind::write);
    ASSERT_TRUE(transaction);
    ASSERT_TRUE(
        (*connection)->exec("INSERT INTO Book (id, state, rating, pages, read) VALUES ('B2', '', 0, 0, 0)"));
    heldcommit::writing = false;
    VoidResult committed;
    std::thread commit([&] {
        heldcommit::armed = true;
        committed = transaction->commit();
    });
    if (!testsupport::waitUntil([] { return heldcommit::writing.load(); })) {
        heldcommit::armed = false;
        commit.join();
        FAIL() << "the commit wrote nothing into the log";
    }
    ASSERT_TRUE(QFile::copy(path, path + u".copy"_qs));
    ASSERT_TRUE(rename(path + u".copy"_qs, path));
    const auto lost = StoreWriteGate::verify(path);
    commit.join();
    ASSERT_TRUE(lost);
    ASSERT_FALSE(lost->keptAt.isEmpty()) << StoreWriteGate::message(*lost).toStdString();
    EXPECT_EQ(booksInFileAlone(lost->keptAt), committed ? 2 : 1)
        << (committed ? "acknowledged" : committed.error().message().toStdString());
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

// A store opened on the file while another is still being let go joins it, then the last connection of the
// first closes: SQLite copies its log into the file and removes the log and index. The next store's own new
// log and index at those names are no other file's, and nothing is lost or refused.
TEST(StoreWriteGate, ALogSQLiteRemovedAsTheLastConnectionClosedIsNoLoss) {
    const QString path = testsupport::makeTempDir() + u"/library.sqlite"_qs;
    Store first = openStoreAt(path);
    ASSERT_TRUE(saveBook(first, u"B1"_qs));
    const auto identity = FileIdentity::at(path);
    ASSERT_TRUE(identity);
    // The next store, adopted before the first let go: it opens its connections only afterwards.
    const int joining = 0;
    StoreWriteGate::adopt(path, *identity, &joining, {});
    const auto releaseJoining = qScopeGuard([&] { StoreWriteGate::release(path, &joining); });
    first = Store();
    ASSERT_FALSE(QFileInfo::exists(path + u"-wal"_qs)) << "the last connection left its log";
    // The file system would give the new log its old number, which hides nothing: other files take those.
    for (const char* other : {"/other-1", "/other-2"}) {
        QFile taking(QFileInfo(path).absolutePath() + QLatin1String(other));
        ASSERT_TRUE(taking.open(QIODevice::WriteOnly));
    }
    // A look before the next store's connections read finds nothing amiss.
    EXPECT_FALSE(StoreWriteGate::verify(path));
    Store next = openStoreAt(path);
    ASSERT_TRUE(next.context);
    const VoidResult saved = saveBook(next, u"B2"_qs);
    EXPECT_TRUE(saved) << saved.error().message().toStdString();
    EXPECT_FALSE(StoreWriteGate::lost(path));
    EXPECT_EQ(countBooks(next).value_or(-1), 2);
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

namespace {

::testing::AssertionResult runProgram(const QString& program, const QStringList& arguments) {
    testsupport::StartedProgram run;
    run.start(program, arguments);
    if (!run.waitForFinished() || run.exitStatus() != QProcess::NormalExit || run.exitCode() != 0)
        return ::testing::AssertionFailure()
               << program.toStdString() << " " << arguments.join(u' ').toStdString() << ": "
               << run.readAllStandardError().toStdString();
    return ::testing::AssertionSuccess();
}

// Runs SQL on the file as another program would (plain SQLite, a process of its own); whether it succeeded.
::testing::AssertionResult runElsewhere(const QString& path, const QString& sql) {
    return runProgram(QStringLiteral(STORE_READ_HELPER), {u"--run"_qs, path, sql});
}

// A file copied by another program (cp), so that this process closes no descriptor of the store's file:
// closing one would drop every lock SQLite holds on it in this process.
::testing::AssertionResult copyElsewhere(const QString& from, const QString& to) {
    return runProgram(u"cp"_qs, {from, to});
}

// Writes `bytes` over the file in place, as `cp` does over an existing file: the same file, truncated and
// written again.
bool overwrite(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QByteArray contentOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// A connection opened on the store's path once another file took the store's place there, however soon after
// a read looked at the path (the look made rare here): the file its descriptor shows is not the store's, so
// it is closed before anything is read through it, neither that file's content nor the lost file's log
// beside it, and refused with the loss's own words (a library put there is not said to be damaged). A log
// that is not the store's own at the log's name is not opened either. Nothing is written into the files that
// stand at the names.
TEST(StoreWriteGate, AConnectionIsRefusedUnlessItHasTheStoresOwnFileAndLog) {
    const StoreWriteGate::ReadLookScope rarely(std::chrono::hours(1));
    // Another library, with books of its own, its log folded into it.
    const QString other = testsupport::makeTempDir() + u"/library.sqlite"_qs;
    {
        Store otherStore = openStoreAt(other);
        for (const QString& id : {u"O1"_qs, u"O2"_qs, u"O3"_qs})
            ASSERT_TRUE(saveBook(otherStore, id));
    }
    ASSERT_EQ(booksInFileAlone(other), 3);
    const std::pair<const char*, std::function<void(const QString&)>> changes[] = {
        {"a copy renamed over it",
         [](const QString& path) {
             ASSERT_TRUE(QFile::copy(path, path + u".copy"_qs));
             ASSERT_TRUE(rename(path + u".copy"_qs, path));
         }},
        {"another library renamed over it",
         [&other](const QString& path) {
             ASSERT_TRUE(QFile::copy(other, path + u".other"_qs));
             ASSERT_TRUE(rename(path + u".other"_qs, path));
         }},
        {"another file's log put in the place of its log",
         [](const QString& path) {
             // A log of two books that fits another file.
             const QString foreign = testsupport::makeTempDir() + u"/library.sqlite"_qs;
             Store foreignStore = openStoreAt(foreign);
             ASSERT_TRUE(saveBook(foreignStore, u"F1"_qs));
             ASSERT_TRUE(saveBook(foreignStore, u"F2"_qs));
             ASSERT_TRUE(QFile::copy(foreign + u"-wal"_qs, path + u".wal"_qs));
             ASSERT_TRUE(rename(path + u".wal"_qs, path + u"-wal"_qs));
         }},
    };
    for (const auto& [label, change] : changes) {
        SCOPED_TRACE(label);
        const QString path = testsupport::makeTempDir() + u"/library.sqlite"_qs;
        Store store = openStoreAt(path);
        ASSERT_TRUE(saveBook(store, u"B1"_qs));
        ASSERT_TRUE(saveBook(store, u"B2"_qs));
        ASSERT_EQ(countBooks(store).value_or(-1), 2); // a read looked at the path a moment ago
        const int refusedBefore = SqliteFileWatch::refusals();
        change(path);
        const QByteArray atPath = digest(path);
        const QByteArray logAtPath = digest(path + u"-wal"_qs);
        const bool logChanged = QString(label).contains(u"log"_qs);

        auto connection = store.coordinator->openConnection();
        Error refused(StoreError::sqlite, QString());
        if (connection) {
            ASSERT_TRUE(logChanged) << "a connection was opened on another file";
            auto statement = (*connection)->prepare("SELECT count(*) FROM Book");
            ASSERT_TRUE(statement);
            const Result<bool> row = statement->step();
            ASSERT_FALSE(row) << "read through another file's log";
            refused = row.error();
            EXPECT_GT(SqliteFileWatch::refusals(), refusedBefore);
        } else {
            refused = connection.error();
        }
        EXPECT_TRUE(refused.is(StoreError::lost)) << refused.message().toStdString();
        EXPECT_FALSE(refused.message().contains(u"damaged"_qs)) << refused.message().toStdString();
        const Result<qint64> read = countBooks(store);
        ASSERT_FALSE(read);
        EXPECT_TRUE(read.error().is(StoreError::lost)) << read.error().message().toStdString();
        const auto lost = StoreWriteGate::lost(path);
        ASSERT_TRUE(lost);
        EXPECT_EQ(lost->loss,
                  logChanged ? StoreWriteGate::Loss::logReplaced : StoreWriteGate::Loss::replaced);
        connection = Result<std::unique_ptr<SqliteConnection>>(nullptr);
        store = Store();
        if (logChanged) {
            // The store's own file: its own log went into it.
            EXPECT_EQ(digest(path + u"-wal"_qs), logAtPath) << "the log at the log's name was written";
            EXPECT_EQ(booksInFileAlone(path), 2);
        } else {
            // What stands at the path now is read as it is, with nothing of the lost file's log.
            EXPECT_EQ(digest(path), atPath) << "the file at the path was written";
            EXPECT_LE(sizeOf(path + u"-wal"_qs), 0);
            EXPECT_EQ(booksWithItsLog(path), booksInFileAlone(path));
            if (std::string(label) == "another library renamed over it") {
                EXPECT_EQ(booksWithItsLog(path), 3);
            }
            EXPECT_FALSE(QFileInfo::exists(StoreDamageRecord::pathFor(path)));
        }
    }
}

// A library file written over in place by another program (a backup copied over it with cp, an editor): no
// checkpoint accounts for that change, so nothing of this process goes into it from then on (no save, no
// checkpoint, nothing at the end) and it stays as the backup was. The log and index that fit only the file as
// it was go from beside it, what the log held set aside, so that the next open reads the backup as it is,
// whole, with no damage recorded. A copy taken of the file, this program's own checkpoints (after a save, or
// asked for) and another program's VACUUM and checkpoint are no such change.
TEST(StoreWriteGate, AFileOverwrittenInPlaceIsLeftAsTheOtherProgramWroteIt) {
    const QString path = testsupport::makeTempDir() + u"/library.sqlite"_qs;
    Store store = openStoreAt(path, true);
    ASSERT_TRUE(saveBook(store, u"B1"_qs));
    ASSERT_TRUE(saveBook(store, u"B2"_qs));
    ASSERT_EQ(store.coordinator->copyLogIntoFile(), PersistentStoreCoordinator::LogCopy::whole);
    // A backup taken of the file by another program, which holds the two books.
    const QString backup = testsupport::makeTempDir() + u"/library.sqlite"_qs;
    ASSERT_TRUE(copyElsewhere(path, backup));
    ASSERT_EQ(booksInFileAlone(backup), 2);

    // No false alarm: another program's VACUUM and checkpoint, and a save so large that this program copies
    // its log into the file after it.
    ASSERT_TRUE(saveBook(store, u"B3"_qs));
    ASSERT_TRUE(runElsewhere(path, u"VACUUM; PRAGMA wal_checkpoint(TRUNCATE);"_qs));
    const VoidResult afterVacuum = saveBook(store, u"B4"_qs);
    ASSERT_TRUE(afterVacuum) << afterVacuum.error().message().toStdString();
    ASSERT_TRUE(saveCoveredBooks(store, u"C"_qs, 1500));
    EXPECT_EQ(booksInFileAlone(path), 1504) << "the large save's log was not copied into the file";
    ASSERT_TRUE(saveBook(store, u"B5"_qs));
    EXPECT_EQ(countBooks(store).value_or(-1), 1505);
    EXPECT_FALSE(StoreWriteGate::lost(path));

    const QByteArray restored = contentOf(backup);
    ASSERT_TRUE(copyElsewhere(backup, path));
    const VoidResult saved = saveBook(store, u"B6"_qs);
    ASSERT_FALSE(saved);
    EXPECT_TRUE(saved.error().is(StoreError::lost)) << saved.error().message().toStdString();
    // The change monitor's read may have found it first, and take it up still.
    ASSERT_TRUE(StoreWriteGate::waitForTakeUps(std::chrono::minutes(2)));
    const auto lost = StoreWriteGate::lost(path);
    ASSERT_TRUE(lost);
    EXPECT_EQ(lost->loss, StoreWriteGate::Loss::overwritten);
    const QString said = StoreWriteGate::message(*lost);
    EXPECT_TRUE(said.contains(u"overwritten by another program"_qs)) << said.toStdString();
    EXPECT_TRUE(lost->keptAt.isEmpty());
    EXPECT_FALSE(lost->folded);
    EXPECT_EQ(store.coordinator->copyLogIntoFile(), PersistentStoreCoordinator::LogCopy::none);
    // The log and index go from beside it; what the log held stays, set aside.
    EXPECT_FALSE(QFileInfo::exists(path + u"-wal"_qs));
    EXPECT_FALSE(QFileInfo::exists(path + u"-shm"_qs));
    ASSERT_FALSE(lost->logSetAside.isEmpty()) << said.toStdString();
    EXPECT_TRUE(QFileInfo(lost->logSetAside).size() > 0);
    EXPECT_TRUE(said.contains(lost->logSetAside)) << said.toStdString();
    store = Store();
    EXPECT_EQ(contentOf(path), restored) << "the program wrote into the file after it was overwritten";
    EXPECT_FALSE(QFileInfo::exists(StoreDamageRecord::pathFor(path)));
    Store next = openStoreAt(path);
    EXPECT_EQ(countBooks(next).value_or(-1), 2);
    EXPECT_EQ(integrityOf(path), u"ok"_qs);
}

// A backup copied over the file in place cuts it short before writing it again. A read that meets a page the
// program has mapped past the file's new end finds the file lost, where it used to end the program with its
// log beside the file (and every later start then found that log and called the restored file damaged).
TEST(StoreWriteGate, AFileCutShortUnderAReadIsFoundLostAndTheProgramGoesOn) {
    const QString path = testsupport::makeTempDir() + u"/library.sqlite"_qs;
    Store store = openStoreAt(path);
    ASSERT_TRUE(saveBook(store, u"B1"_qs));
    ASSERT_EQ(store.coordinator->copyLogIntoFile(), PersistentStoreCoordinator::LogCopy::whole);
    const QByteArray backup = contentOf(path);
    ASSERT_TRUE(saveCoveredBooks(store, u"C"_qs, 400));
    ASSERT_EQ(store.coordinator->copyLogIntoFile(), PersistentStoreCoordinator::LogCopy::whole);
    const auto readCovers = [&] {
        Result<qint64> bytes = 0;
        on(store, [&] {
            FetchRequest request(u"Book"_qs);
            auto books = store.context->fetch(request);
            if (!books) {
                bytes = fail(books.error());
                return;
            }
            qint64 total = 0;
            for (const auto& book : *books)
                total += book->value(BookKeys::cover).toByteArray().size();
            bytes = total;
        });
        return bytes;
    };
    ASSERT_EQ(readCovers().value_or(-1), 400 * 4096);
    const int replacedBefore = MappedFileGuard::replacedPages();

    // As `cp` does: the file is cut to nothing, then written again. The read meets it before its own look at
    // the path is due, however slowly it runs.
    const StoreWriteGate::ReadLookScope rarely(std::chrono::hours(1));
    ASSERT_EQ(::truncate(QFile::encodeName(path).constData(), 0), 0);
    const Result<qint64> read = readCovers();
    ASSERT_FALSE(read) << "read " << read.value_or(-1) << " bytes of covers from a file cut to nothing";
    EXPECT_TRUE(read.error().is(StoreError::lost)) << read.error().message().toStdString();
    EXPECT_GT(MappedFileGuard::replacedPages(), replacedBefore) << "no read went through the mapping";
    ASSERT_TRUE(overwrite(path, backup));
    ASSERT_TRUE(StoreWriteGate::waitForTakeUps(std::chrono::minutes(2)));
    const auto lost = StoreWriteGate::lost(path);
    ASSERT_TRUE(lost);
    EXPECT_EQ(lost->loss, StoreWriteGate::Loss::overwritten);
    EXPECT_FALSE(saveBook(store, u"B2"_qs));
    store = Store();
    EXPECT_EQ(contentOf(path), backup) << "the program wrote into the file after it was overwritten";
    EXPECT_FALSE(QFileInfo::exists(path + u"-wal"_qs));
    Store next = openStoreAt(path);
    EXPECT_EQ(countBooks(next).value_or(-1), 1);
}

// A copy of the library is kept where the fold did not empty the log into a file that has a name, in the
// first place that takes it: the library's folder while it is there, the state folder, the home folder, the
// runtime folder; the sentence names it. Where none takes one, the log is not taken away: it goes along with
// the file where that has a name, and the sentence says to keep them together.
TEST(StoreWriteGate, ACopyIsKeptInTheFirstPlaceThatTakesOneAndTheLogStaysWhereNoneDoes) {
    const QString root = testsupport::makeTempDir();
    const QString notAFolder = root + u"/file"_qs;
    ASSERT_TRUE(overwrite(notAFolder, "not a folder"));
    struct Places {
        const char* label;
        QString state;
        QString home;
        QString runtime;
        QString expected; // the folder the copy is kept in; empty: none
    };
    const Places cases[] = {
        {"the state folder", root + u"/state"_qs, root + u"/home"_qs, root + u"/runtime"_qs,
         root + u"/state/shelvara/kept"_qs},
        {"the home folder", notAFolder + u"/state"_qs, root + u"/home"_qs, root + u"/runtime"_qs,
         root + u"/home"_qs},
        {"the runtime folder", notAFolder + u"/state"_qs, root + u"/nohome"_qs, root + u"/runtime"_qs,
         root + u"/runtime"_qs},
        {"none", notAFolder + u"/state"_qs, root + u"/nohome"_qs, QString(), QString()},
    };
    ASSERT_TRUE(QDir().mkpath(root + u"/home"_qs));
    ASSERT_TRUE(QDir().mkpath(root + u"/runtime"_qs));
    for (const Places& places : cases) {
        SCOPED_TRACE(places.label);
        const QByteArray savedState = qgetenv("XDG_STATE_HOME");
        const QByteArray savedHome = qgetenv("HOME");
        const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_STATE_HOME", QFile::encodeName(places.state));
        qputenv("HOME", QFile::encodeName(places.home));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(places.runtime));
        const auto restore = qScopeGuard([&] {
            qputenv("XDG_STATE_HOME", savedState);
            qputenv("HOME", savedHome);
            qputenv("XDG_RUNTIME_DIR", savedRuntime);
        });
        // Its folder moved away while another program reads it: the fold cannot empty the log, and the
        // library's folder is not there to take a copy (it is not made again).
        const QString folder = testsupport::makeTempDir();
        const QString path = folder + u"/library.sqlite"_qs;
        Store store = openStoreAt(path);
        OtherReader reader;
        ASSERT_TRUE(saveBook(store, u"B1"_qs));
        ASSERT_TRUE(reader.take(path));
        ASSERT_TRUE(saveBook(store, u"B2"_qs));
        ASSERT_TRUE(rename(folder, folder + u"-moved"_qs));
        const QString now = folder + u"-moved/library.sqlite"_qs;
        ASSERT_FALSE(saveBook(store, u"B3"_qs));
        const auto lost = StoreWriteGate::lost(path);
        ASSERT_TRUE(lost);
        const QString said = StoreWriteGate::message(*lost);
        EXPECT_FALSE(QFileInfo::exists(folder)) << "the folder moved away was made again";
        if (places.expected.isEmpty()) {
            EXPECT_TRUE(lost->keptAt.isEmpty());
            EXPECT_TRUE(said.contains(u"could not keep a copy"_qs)) << said.toStdString();
            EXPECT_TRUE(said.contains(u"keep the three files together"_qs)) << said.toStdString();
            EXPECT_TRUE(lost->logMovedAlong);
        } else {
            EXPECT_EQ(QFileInfo(lost->keptAt).absolutePath(), places.expected) << said.toStdString();
            EXPECT_TRUE(said.contains(lost->keptAt)) << said.toStdString();
            EXPECT_EQ(booksInFileAlone(lost->keptAt), 2);
        }
        reader.release();
        store = Store();
        EXPECT_EQ(booksWithItsLog(now), 2);
        EXPECT_EQ(integrityOf(now), u"ok"_qs);
    }
}

// A copy is kept under a name of its own: never over a file that stands at its name, and never left at the
// name it was written under.
TEST(StoreWriteGate, AKeptCopyTakesANameNothingStandsAt) {
    const Clock::Scope fixed = Clock::Scope::fixed(QDateTime(QDate(2026, 5, 4), QTime(3, 2, 1), Qt::UTC));
    const QString folder = testsupport::makeTempDir();
    const QString path = folder + u"/library.sqlite"_qs;
    const QString taken = path + u"-kept-20260504-030201"_qs;
    ASSERT_TRUE(overwrite(taken, "a file of the user's"));
    Store store = openStoreAt(path);
    ASSERT_TRUE(saveBook(store, u"B1"_qs));
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_FALSE(saveBook(store, u"B2"_qs));
    const auto lost = StoreWriteGate::lost(path);
    ASSERT_TRUE(lost);
    EXPECT_EQ(lost->keptAt, taken + u"-2"_qs);
    EXPECT_EQ(contentOf(taken), QByteArray("a file of the user's"));
    EXPECT_EQ(booksInFileAlone(lost->keptAt), 1);
    const QStringList left = QDir(folder).entryList({u"*partial*"_qs}, QDir::Files);
    EXPECT_TRUE(left.isEmpty()) << left.join(u", "_qs).toStdString();
}

// Nothing is written through a log or index that has a second name (a backup snapshot made with cp -al while
// the program ran): a program that has the library open writes nothing once the name is made, saying which
// file has two names and how to give it its own again; no program opens the library for writing beside one.
TEST(StoreWriteGate, NothingIsWrittenThroughALogOrIndexWithASecondName) {
    for (const char* suffix : {"-wal", "-shm"}) {
        SCOPED_TRACE(suffix);
        const QString path = testsupport::makeTempDir() + u"/library.sqlite"_qs;
        const QString snapshot = testsupport::makeTempDir() + u"/library.sqlite"_qs + QLatin1String(suffix);
        Store store = openStoreAt(path);
        ASSERT_TRUE(saveBook(store, u"B1"_qs));
        const QString log = path + QLatin1String(suffix);
        ASSERT_EQ(::link(QFile::encodeName(log).constData(), QFile::encodeName(snapshot).constData()), 0);
        const QByteArray before = digest(snapshot);
        const VoidResult saved = saveBook(store, u"B2"_qs);
        ASSERT_FALSE(saved);
        EXPECT_TRUE(saved.error().is(StoreError::linked)) << saved.error().message().toStdString();
        EXPECT_TRUE(saved.error().message().contains(log + u" has 2 names"_qs))
            << saved.error().message().toStdString();
        EXPECT_TRUE(saved.error().message().contains(u"-samefile "_qs + log))
            << saved.error().message().toStdString();
        EXPECT_EQ(digest(snapshot), before);
        EXPECT_EQ(countBooks(store).value_or(-1), 1);

        auto coordinator = std::make_shared<PersistentStoreCoordinator>(makeModel());
        const VoidResult opened = coordinator->addPersistentStore(StoreDescription(path));
        ASSERT_FALSE(opened);
        EXPECT_TRUE(opened.error().is(StoreError::linked)) << opened.error().message().toStdString();
        EXPECT_TRUE(opened.error().message().contains(log)) << opened.error().message().toStdString();

        // A program that only reads writes its place in the index as it reads: it reads through a log with a
        // second name, leaving it as it is, but not through such an index.
        auto reader = std::make_shared<PersistentStoreCoordinator>(makeModel());
        StoreDescription reading(path);
        reading.readOnly = true;
        const VoidResult read = reader->addPersistentStore(reading);
        if (std::string(suffix) == "-shm") {
            ASSERT_FALSE(read);
            EXPECT_TRUE(read.error().is(StoreError::linked)) << read.error().message().toStdString();
            EXPECT_TRUE(read.error().message().contains(u"only reads"_qs))
                << read.error().message().toStdString();
        } else {
            EXPECT_TRUE(read) << read.error().message().toStdString();
            reader.reset();
            EXPECT_EQ(digest(snapshot), before);
        }

        ASSERT_TRUE(QFile::remove(snapshot));
        EXPECT_TRUE(saveBook(store, u"B2"_qs));
    }
    // A snapshot of the whole folder (cp -al) links both: one sentence names both and how to mend each.
    const QString path = testsupport::makeTempDir() + u"/library.sqlite"_qs;
    const QString snapshot = testsupport::makeTempDir();
    Store store = openStoreAt(path);
    ASSERT_TRUE(saveBook(store, u"B1"_qs));
    for (const char* suffix : {"-wal", "-shm"})
        ASSERT_EQ(
            ::link(QFile::encodeName(path + QLatin1String(suffix)).constData(),
                   QFile::encodeName(snapshot + u"/library.sqlite"_qs + QLatin1String(suffix)).constData()),
            0);
    auto coordinator = std::make_shared<PersistentStoreCoordinator>(makeModel());
    const VoidResult opened = coordinator->addPersistentStore(StoreDescription(path));
    ASSERT_FALSE(opened);
    const QString said = opened.error().message();
    EXPECT_TRUE(said.contains(path + u"-wal has 2 names"_qs)) << said.toStdString();
    EXPECT_TRUE(said.contains(path + u"-shm has 2 names"_qs)) << said.toStdString();
    EXPECT_TRUE(said.contains(u"cp -p "_qs + path + u"-wal"_qs)) << said.toStdString();
    EXPECT_TRUE(said.contains(u"remove "_qs + path + u"-shm"_qs)) << said.toStdString();
}

// Without the change monitor's word (a store that asked for no notifications), a read still looks at the path
// once a tenth of a second has passed since the last look: a file replaced is refused to reads soon after.
TEST(StoreWriteGate, AReadLooksAgainOnceTheIntervalHasPassed) {
    const QString path = testsupport::makeTempDir() + u"/library.sqlite"_qs;
    Store store = openStoreAt(path);
    ASSERT_TRUE(saveBook(store, u"B1"_qs));
    ASSERT_EQ(countBooks(store).value_or(-1), 1);
    ASSERT_TRUE(QFile::copy(path, path + u".copy"_qs));
    ASSERT_TRUE(rename(path + u".copy"_qs, path));
    EXPECT_TRUE(testsupport::waitUntil([&] {
        const Result<qint64> read = countBooks(store);
        return !read && read.error().is(StoreError::lost);
    })) << "no read looked at the path again";
}

// The fold of a lost file's log is tried again while another program's read holds its latest part back, so
// that once that read ends within the fold's bound the file where it now is holds everything, and needs no
// copy.
TEST(StoreWriteGate, TheFoldIsTriedAgainUntilTheReadThatHeldItBackEnds) {
    const QString path = testsupport::makeTempDir() + u"/library.sqlite"_qs;
    const QString moved = testsupport::makeTempDir() + u"/library.sqlite"_qs;
    Store store = openStoreAt(path);
    OtherReader reader;
    ASSERT_TRUE(saveBook(store, u"B1"_qs));
    ASSERT_TRUE(reader.take(path));
    ASSERT_TRUE(saveBook(store, u"B2"_qs));
    ASSERT_TRUE(rename(path, moved));
    std::optional<StoreWriteGate::Lost> lost;
    std::thread taking([&] { lost = StoreWriteGate::verify(path); });
    // The reader ends a while after the fold first found the log held back. Meanwhile the loss is left for
    // other starts on the path already, so that none makes a new library there.
    if (testsupport::waitUntil([&] { return StoreWriteGate::lost(path).has_value(); })) {
        EXPECT_TRUE(testsupport::waitUntil([&] { return !StoreLossRecord::read(path).empty(); }));
        EXPECT_TRUE(StoreWriteGate::lost(path)->takingUp);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    reader.release();
    taking.join();
    ASSERT_TRUE(lost);
    const QString said = StoreWriteGate::message(*lost);
    EXPECT_TRUE(lost->folded) << said.toStdString();
    EXPECT_TRUE(lost->keptAt.isEmpty()) << said.toStdString();
    // The record, written anew once the take-up was over.
    const auto records = StoreLossRecord::read(path);
    ASSERT_EQ(records.size(), 1u);
    ASSERT_TRUE(records.front().lost);
    EXPECT_FALSE(records.front().lost->takingUp);
    EXPECT_TRUE(records.front().lost->folded);
    store = Store();
    EXPECT_EQ(booksInFileAlone(moved), 2);
}

// A read of this process under way when the file is found lost stops at once (it would read a file its path
// no longer names, and it holds the log's latest part back from the fold): it answers the loss, and the fold
// empties the log into the file.
TEST(StoreWriteGate, AReadUnderWayStopsWhenTheFileIsFoundLost) {
    const QString path = testsupport::makeTempDir() + u"/library.sqlite"_qs;
    const QString moved = testsupport::makeTempDir() + u"/library.sqlite"_qs;
    Store store = openStoreAt(path);
    ASSERT_TRUE(saveBook(store, u"B1"_qs));
    auto connection = store.coordinator->openConnection();
    ASSERT_TRUE(connection);
    std::atomic<bool> reading{false};
    Error stopped(StoreError::sqlite, QString());
    std::atomic<bool> answered{false};
    std::thread read([&] {
        auto transaction = SqliteTransaction::begin(**connection, SqliteTransaction::Kind::read);
        if (!transaction)
            return;
        // A read that never ends by itself.
        auto statement = (*connection)
                             ->prepare("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) "
                                       "SELECT count(*) FROM Book, c");
        if (!statement)
            return;
        reading = true;
        const Result<bool> row = statement->step();
        if (!row)
            stopped = row.error();
        answered = !row;
    });
    ASSERT_TRUE(testsupport::waitUntil([&] { return reading.load(); }));
    ASSERT_TRUE(rename(path, moved));
    const auto lost = StoreWriteGate::verify(path);
    // A read that the loss did not stop is stopped here, at last, so that the test ends.
    std::thread watchdog([&] {
        for (int waited = 0; !answered && waited < 600; ++waited)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (!answered)
            sqlite3_interrupt((*connection)->handle());
    });
    read.join();
    watchdog.join();
    ASSERT_TRUE(answered);
    EXPECT_TRUE(stopped.is(StoreError::lost)) << stopped.message().toStdString();
    ASSERT_TRUE(lost);
    EXPECT_TRUE(lost->folded) << StoreWriteGate::message(*lost).toStdString();
}

// An overwrite is found however the file got where it is: after the log started over (as it does with the
// first save after a checkpoint that copied all of it), and after the store that opened the file first in
// the process let it go while another still writes (the checkpoint record is read through a store's own
// mapping of the index, which goes with that store).
TEST(StoreWriteGate, AFileOverwrittenInPlaceIsFoundAfterTheLogStartedOverOrTheFirstStoreLetGo) {
    for (const bool firstLetGo : {false, true}) {
        SCOPED_TRACE(firstLetGo ? "the first store let go" : "one store");
        const QString path = testsupport::makeTempDir() + u"/library.sqlite"_qs;
        Store first = openStoreAt(path);
        Store writer = firstLetGo ? openStoreAt(path) : first;
        ASSERT_TRUE(saveBook(writer, u"B1"_qs));
        ASSERT_EQ(writer.coordinator->copyLogIntoFile(), PersistentStoreCoordinator::LogCopy::whole);
        const QString backup = testsupport::makeTempDir() + u"/library.sqlite"_qs;
        ASSERT_TRUE(copyElsewhere(path, backup));
        if (firstLetGo)
            first = Store();
        // The log starts over with this save.
        ASSERT_TRUE(saveBook(writer, u"B2"_qs));
        // Restored at a later moment than the checkpoint's on the file system's clock.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const QByteArray restored = contentOf(backup);
        ASSERT_TRUE(overwrite(path, restored));
        const VoidResult saved = saveBook(writer, u"B3"_qs);
        ASSERT_FALSE(saved);
        EXPECT_TRUE(saved.error().is(StoreError::lost)) << saved.error().message().toStdString();
        const auto lost = StoreWriteGate::lost(path);
        ASSERT_TRUE(lost);
        EXPECT_EQ(lost->loss, StoreWriteGate::Loss::overwritten);
        first = Store();
        writer = Store();
        EXPECT_EQ(contentOf(path), restored);
    }
}

// A save now is refused: the file was found overwritten by another program.
testing::AssertionResult aSaveFindsItOverwritten(const Store& store, const QString& path) {
    const VoidResult saved = saveBook(store, u"Z"_qs);
    if (saved)
        return testing::AssertionFailure() << "saved into the file copied over the library";
    if (!saved.error().is(StoreError::lost))
        return testing::AssertionFailure() << saved.error().message().toStdString();
    const auto lost = StoreWriteGate::lost(path);
    if (!lost || lost->loss != StoreWriteGate::Loss::overwritten)
        return testing::AssertionFailure() << "not taken up as overwritten";
    return testing::AssertionSuccess();
}

// A checkpoint of the program itself comes between two looks at the file after every large save (as an
// import makes them): a backup copied over the file after it is found all the same, before the next save.
TEST(StoreWriteGate, AFileOverwrittenInPlaceJustAfterTheProgramsOwnCheckpointIsFound) {
    const std::vector<std::pair<const char*, std::function<void(const Store&)>>> checkpoints = {
        {"the log copied into the file",
         [](const Store& store) {
             ASSERT_EQ(store.coordinator->copyLogIntoFile(), PersistentStoreCoordinator::LogCopy::whole);
         }},
        {"a save large enough to be copied into the file after its commit",
         [](const Store& store) { ASSERT_TRUE(saveCoveredBooks(store, u"C"_qs, 1200)); }},
    };
    for (const auto& [name, checkpoint] : checkpoints) {
        SCOPED_TRACE(name);
        const QString path = testsupport::makeTempDir() + u"/library.sqlite"_qs;
        Store store = openStoreAt(path);
        ASSERT_TRUE(saveBook(store, u"B1"_qs));
        ASSERT_EQ(store.coordinator->copyLogIntoFile(), PersistentStoreCoordinator::LogCopy::whole);
        const QByteArray backup = contentOf(path);
        ASSERT_TRUE(saveBook(store, u"B2"_qs));
        const QByteArray before = digest(path);
        checkpoint(store);
        ASSERT_NE(digest(path), before) << "nothing was copied into the file";
        // Restored at a later moment than the checkpoint's on the file system's clock.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ASSERT_TRUE(overwrite(path, backup));
        EXPECT_TRUE(aSaveFindsItOverwritten(store, path));
        store = Store();
        EXPECT_EQ(contentOf(path), backup);
    }
}

// SQLite's writes into a library file, held up at the first one once armed, until let go: a checkpoint
// caught half-way through copying the log into the file.
namespace heldcheckpoint {
using WriteCall = ssize_t (*)(int, const void*, size_t, off_t);
WriteCall systemWrite = nullptr;
std::atomic<bool> armed{false};
std::atomic<bool> writing{false};
std::atomic<bool> letGo{false};
std::atomic<int> writesBefore{0}; // let through before the one held

ssize_t write(int descriptor, const void* bytes, size_t size, off_t offset) {
    if (armed.load()) {
        char name[PATH_MAX] = {};
        const QByteArray link = "/proc/self/fd/" + QByteArray::number(descriptor);
        const ssize_t length = ::readlink(link.constData(), name, sizeof name - 1);
        if (length > 0 && QByteArray(name, length).endsWith("library.sqlite") && writesBefore-- <= 0 &&
            armed.exchange(false)) {
            writing = true;
            testsupport::waitUntil([] { return letGo.load(); });
        }
    }
    return systemWrite(descriptor, bytes, size, offset);
}

// The same at SQLite's change of the file's length (which a checkpoint makes first, where it maps the file).
using TruncateCall = int (*)(int, off_t);
TruncateCall systemTruncate = nullptr;
std::atomic<bool> armedTruncate{false};

int truncate(int descriptor, off_t size) {
    if (armedTruncate.load()) {
        char name[PATH_MAX] = {};
        const QByteArray link = "/proc/self/fd/" + QByteArray::number(descriptor);
        const ssize_t length = ::readlink(link.constData(), name, sizeof name - 1);
        if (length > 0 && QByteArray(name, length).endsWith("library.sqlite") &&
            armedTruncate.exchange(false)) {
            writing = true;
            testsupport::waitUntil([] { return letGo.load(); });
        }
    }
    return systemTruncate(descriptor, size);
}

// The holds in SQLite's system-call table while it lives, over whatever stands there (the program's own
// watch, once a store was opened), with nothing armed.
class Installed {
public:
    Installed() : m_files(sqlite3_vfs_find(nullptr)) {
        armed = false;
        armedTruncate = false;
        writing = false;
        letGo = false;
        writesBefore = 0;
        systemWrite = reinterpret_cast<WriteCall>(m_files->xGetSystemCall(m_files, "pwrite64"));
        systemTruncate = reinterpret_cast<TruncateCall>(m_files->xGetSystemCall(m_files, "ftruncate"));
        m_files->xSetSystemCall(m_files, "pwrite64", reinterpret_cast<sqlite3_syscall_ptr>(&write));
        m_files->xSetSystemCall(m_files, "ftruncate", reinterpret_cast<sqlite3_syscall_ptr>(&truncate));
    }
    ~Installed() {
        letGo = true;
        m_files->xSetSystemCall(m_files, "pwrite64", reinterpret_cast<sqlite3_syscall_ptr>(systemWrite));
        m_files->xSetSystemCall(m_files, "ftruncate", reinterpret_cast<sqlite3_syscall_ptr>(systemTruncate));
    }
    Installed(const Installed&) = delete;
    Installed& operator=(const Installed&) = delete;

private:
    sqlite3_vfs* m_files;
};
} // namespace heldcheckpoint

// A backup copied over the file while this program's own checkpoint is copying its log into it: found as the
// file is emptied and written anew, and the rest of the checkpoint is not written into it.
TEST(StoreWriteGate, AFileOverwrittenInPlaceDuringTheProgramsOwnCheckpointIsFoundAndLeftAsWritten) {
    // Opened first, so that the hold comes after the program's own watch of SQLite's writes.
    const QString path = testsupport::makeTempDir() + u"/library.sqlite"_qs;
    Store store = openStoreAt(path);
    const heldcheckpoint::Installed holds;
    ASSERT_TRUE(saveBook(store, u"B1"_qs));
    ASSERT_EQ(store.coordinator->copyLogIntoFile(), PersistentStoreCoordinator::LogCopy::whole);
    const QByteArray backup = contentOf(path);
    ASSERT_TRUE(saveCoveredBooks(store, u"A"_qs, 100));
    ASSERT_EQ(store.coordinator->copyLogIntoFile(), PersistentStoreCoordinator::LogCopy::whole);
    ASSERT_TRUE(saveCoveredBooks(store, u"C"_qs, 300));
    heldcheckpoint::armed = true;
    std::thread checkpoint([&] { store.coordinator->copyLogIntoFile(); });
    const bool held = testsupport::waitUntil([] { return heldcheckpoint::writing.load(); });
    heldcheckpoint::armed = false;
    std::optional<StoreWriteGate::Lost> lost;
    if (held) {
        ASSERT_TRUE(overwrite(path, backup));
        // Found by whatever looks next (a read, a save); its take-up waits for the checkpoint to end.
        std::thread looking([&] { lost = StoreWriteGate::verify(path); });
        testsupport::waitUntil([&] { return StoreWriteGate::lost(path).has_value(); },
                               std::chrono::seconds(10));
        heldcheckpoint::letGo = true;
        looking.join();
    }
    heldcheckpoint::letGo = true;
    checkpoint.join();
    ASSERT_TRUE(held) << "the checkpoint wrote nothing into the file";
    ASSERT_TRUE(lost) << "not found";
    EXPECT_EQ(lost->loss, StoreWriteGate::Loss::overwritten);
    store = Store();
    EXPECT_EQ(contentOf(path), backup) << "written into after it was found overwritten";
}

// The same, where nothing looks at the file while the checkpoint runs. Copied over before the checkpoint
// writes anything, the file is shorter than it was: the checkpoint's first write is refused, and nothing is
// written into it. Copied over once the header is written, the checkpoint writes the rest of the log over it:
// the header it leaves does not give the database's size as the log does. Either way the next save finds
// the file overwritten.
TEST(StoreWriteGate, AFileOverwrittenInPlaceUnseenDuringTheProgramsOwnCheckpointIsFoundAfterIt) {
    // -1: held as the checkpoint makes the file longer, before it writes.
    for (const int writesBefore : {-1, 0, 1}) {
        SCOPED_TRACE(writesBefore < 0    ? "as the file is made longer"
                     : writesBefore == 0 ? "before the first write"
                                         : "after the header");
        const QString path = testsupport::makeTempDir() + u"/library.sqlite"_qs;
        Store store = openStoreAt(path);
        const heldcheckpoint::Installed holds;
        ASSERT_TRUE(saveBook(store, u"B1"_qs));
        ASSERT_EQ(store.coordinator->copyLogIntoFile(), PersistentStoreCoordinator::LogCopy::whole);
        const QByteArray backup = contentOf(path);
        for (const char* prefix : {"A", "C"}) {
            ASSERT_TRUE(saveCoveredBooks(store, QString::fromLatin1(prefix), 200));
            if (*prefix == 'A') {
                ASSERT_EQ(store.coordinator->copyLogIntoFile(), PersistentStoreCoordinator::LogCopy::whole);
            }
        }
        heldcheckpoint::writesBefore = std::max(writesBefore, 0);
        (writesBefore < 0 ? heldcheckpoint::armedTruncate : heldcheckpoint::armed) = true;
        std::thread checkpoint([&] { store.coordinator->copyLogIntoFile(); });
        const bool held = testsupport::waitUntil([] { return heldcheckpoint::writing.load(); });
        heldcheckpoint::armed = false;
        heldcheckpoint::armedTruncate = false;
        const bool overwritten = held && overwrite(path, backup);
        heldcheckpoint::letGo = true;
        checkpoint.join();
        ASSERT_TRUE(held) << "the checkpoint wrote nothing into the file";
        ASSERT_TRUE(overwritten);
        if (writesBefore <= 0) {
            EXPECT_EQ(contentOf(path), backup)
                << "the checkpoint wrote into the file copied over the library";
        }
        const QByteArray left = contentOf(path);
        EXPECT_TRUE(aSaveFindsItOverwritten(store, path));
        store = Store();
        EXPECT_EQ(contentOf(path), left) << "written into after it was found overwritten";
    }
}

// Where no place takes a copy (every name it could have is taken, no other folder can be had), the log that
// still holds what was saved is not taken away: it stays at its names where nothing stands at the path, and
// is set aside under a name of its own where another file stands there (which would take it for its own), and
// the sentence says where it is.
TEST(StoreWriteGate, WhereNoCopyCanBeKeptTheLogIsNotTakenAway) {
    const Clock::Scope fixed = Clock::Scope::fixed(QDateTime(QDate(2026, 5, 4), QTime(3, 2, 1), Qt::UTC));
    const QString root = testsupport::makeTempDir();
    ASSERT_TRUE(overwrite(root + u"/file"_qs, "not a folder"));
    const QByteArray savedState = qgetenv("XDG_STATE_HOME");
    const QByteArray savedHome = qgetenv("HOME");
    const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_STATE_HOME", QFile::encodeName(root + u"/file/state"_qs));
    qputenv("HOME", QFile::encodeName(root + u"/nohome"_qs));
    qunsetenv("XDG_RUNTIME_DIR");
    const auto restore = qScopeGuard([&] {
        qputenv("XDG_STATE_HOME", savedState);
        qputenv("HOME", savedHome);
        qputenv("XDG_RUNTIME_DIR", savedRuntime);
    });
    enum class Fate { removed, replaced, replacedNoNameAside };
    for (const Fate fate : {Fate::removed, Fate::replaced, Fate::replacedNoNameAside}) {
        SCOPED_TRACE(fate == Fate::removed    ? "removed"
                     : fate == Fate::replaced ? "another file renamed over it"
                                              : "another file renamed over it, no name to set the log aside");
        const bool replaced = fate != Fate::removed;
        const QString path = testsupport::makeTempDir() + u"/library.sqlite"_qs;
        // Every name a copy could take beside the library is taken (and every name the log could be set
        // aside as, in the last case).
        for (int attempt = 1; attempt < 100; ++attempt) {
            const QString suffix = attempt == 1 ? QString() : u"-%1"_qs.arg(attempt);
            ASSERT_TRUE(QDir().mkpath(path + u"-kept-20260504-030201"_qs + suffix));
            if (fate == Fate::replacedNoNameAside) {
                ASSERT_TRUE(QDir().mkpath(path + u"-wal-left-20260504-030201"_qs + suffix));
            }
        }
        Store store = openStoreAt(path);
        ASSERT_TRUE(saveBook(store, u"B1"_qs));
        ASSERT_TRUE(saveBook(store, u"B2"_qs));
        const QByteArray log = contentOf(path + u"-wal"_qs);
        ASSERT_FALSE(log.isEmpty());
        if (replaced) {
            ASSERT_TRUE(overwrite(path + u".other"_qs, "another file"));
            ASSERT_TRUE(rename(path + u".other"_qs, path));
        } else {
            ASSERT_TRUE(QFile::remove(path));
        }
        ASSERT_FALSE(saveBook(store, u"B3"_qs));
        const auto lost = StoreWriteGate::lost(path);
        ASSERT_TRUE(lost);
        const QString said = StoreWriteGate::message(*lost);
        EXPECT_TRUE(lost->keptAt.isEmpty()) << said.toStdString();
        EXPECT_TRUE(said.contains(u"could not keep a copy"_qs)) << said.toStdString();
        if (fate == Fate::replacedNoNameAside) {
            // It stays beside the file that took the path, which it does not fit: said so.
            EXPECT_TRUE(lost->logLeft) << said.toStdString();
            EXPECT_EQ(contentOf(path + u"-wal"_qs), log);
            EXPECT_TRUE(said.contains(u"not to that one"_qs)) << said.toStdString();
        } else if (replaced) {
            EXPECT_FALSE(QFileInfo::exists(path + u"-wal"_qs)) << "left beside the file that took the path";
            ASSERT_FALSE(lost->logSetAside.isEmpty()) << said.toStdString();
            EXPECT_EQ(contentOf(lost->logSetAside), log);
            EXPECT_TRUE(said.contains(lost->logSetAside)) << said.toStdString();
        } else {
            EXPECT_TRUE(lost->logLeft) << said.toStdString();
            EXPECT_EQ(contentOf(path + u"-wal"_qs), log);
            EXPECT_TRUE(said.contains(path + u"-wal"_qs)) << said.toStdString();
        }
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
