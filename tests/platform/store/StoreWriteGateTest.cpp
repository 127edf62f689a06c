// Whether a process may write to a store file, decided in one place: only while the store's path names the
// file it opened. A file moved or replaced while the store is open gets the log folded in through the
// process's own connection, then nothing more; no connection makes a new store where it was. The day's pass
// of the whole-file check is the file's, whatever path reaches it, and a program already running sees it
// dropped.

#include "platform/store/StoreWriteGate.h"
#include "StoreTestModel.h"
#include "platform/core/Clock.h"
#include "platform/core/UserDefaults.h"
#include "platform/store/SqliteConnection.h"
#include "platform/store/StoreCheckRecord.h"
#include "platform/store/StoreDamageRecord.h"
#include "platform/store/StoreError.h"
#include "support/TestEnvironment.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <sqlite3.h>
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

// The books the file holds by itself, read by plain SQLite without any log beside it; -1 when it cannot be
// read (its tables are still in the log).
qint64 booksInFileAlone(const QString& path) {
    sqlite3* db = nullptr;
    const QByteArray uri = "file:" + QFile::encodeName(path) + "?immutable=1";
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

QByteArray digest(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

qint64 sizeOf(const QString& path) {
    return QFileInfo(path).exists() ? QFileInfo(path).size() : -1;
}

} // namespace

// A store that saved a book (its log not yet in the file), then what happens to its file, then a second
// save: refused once the path names another file or none (the log folded into the file the store had open,
// the log beside the old name emptied), and nothing made at the old place; a store left alone, or whose
// path still reaches its file, saves.
TEST(StoreWriteGate, WritesOnlyWhileThePathNamesTheFileItOpened) {
    struct Case {
        const char* label;
        // Does it to the store at `path`, answering where the store's file is now (empty: nowhere).
        std::function<QString(const QString& path)> change;
        std::optional<StoreWriteGate::Loss> loss;
    };
    const Case cases[] = {
        {"left alone", [](const QString& path) { return path; }, std::nullopt},
        {"moved alone into another folder",
         [](const QString& path) {
             const QString moved = testsupport::makeTempDir() + u"/library.sqlite"_qs;
             EXPECT_TRUE(QFile::rename(path, moved));
             return moved;
         },
         StoreWriteGate::Loss::moved},
        {"its folder renamed",
         [](const QString& path) {
             const QString folder = QFileInfo(path).absolutePath();
             EXPECT_TRUE(QDir().rename(folder, folder + u"-renamed"_qs));
             return QString(folder + u"-renamed/library.sqlite"_qs);
         },
         StoreWriteGate::Loss::moved},
        {"a copy renamed over it (the original kept by another name)",
         [](const QString& path) {
             const QString kept = testsupport::makeTempDir() + u"/kept.sqlite"_qs;
             EXPECT_EQ(::link(QFile::encodeName(path).constData(), QFile::encodeName(kept).constData()), 0);
             const QString copy = path + u".copy"_qs;
             EXPECT_TRUE(QFile::copy(path, copy));
             EXPECT_EQ(::rename(QFile::encodeName(copy).constData(), QFile::encodeName(path).constData()), 0);
             return kept;
         },
         StoreWriteGate::Loss::replaced},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const QString path = testsupport::makeTempDir() + u"/library.sqlite"_qs;
        QString now;
        QByteArray atPath;
        {
            Store store = openStoreAt(path);
            ASSERT_TRUE(saveBook(store, u"B1"_qs));
            ASSERT_LT(booksInFileAlone(path), 1) << "the saved book is to be in the log only";
            now = c.change(path);
            atPath = digest(path);
            const VoidResult saved = saveBook(store, u"B2"_qs);
            if (!c.loss) {
                EXPECT_TRUE(saved) << saved.error().message().toStdString();
                EXPECT_FALSE(StoreWriteGate::lost(path));
                continue;
            }
            ASSERT_FALSE(saved);
            EXPECT_TRUE(saved.error().is(StoreError::lost)) << saved.error().message().toStdString();
            const auto lost = StoreWriteGate::lost(path);
            ASSERT_TRUE(lost);
            EXPECT_EQ(lost->loss, *c.loss);
            if (*c.loss == StoreWriteGate::Loss::moved) {
                EXPECT_EQ(QFileInfo(lost->nowAt).canonicalFilePath(), QFileInfo(now).canonicalFilePath());
            }
            EXPECT_TRUE(StoreWriteGate::message(*lost).contains(QFileInfo(path).absoluteFilePath()));
            // Everything saved went with the file; what stays beside the old name holds nothing.
            EXPECT_EQ(booksInFileAlone(now), 1);
            EXPECT_LE(sizeOf(path + u"-wal"_qs), 0);
            EXPECT_LE(sizeOf(QFileInfo(now).absolutePath() + u"/library.sqlite-wal"_qs), 0);
            // No later connection, nor the log's copy at the end, opens or makes a file at the old place.
            auto later = store.coordinator->openConnection();
            ASSERT_FALSE(later);
            EXPECT_TRUE(later.error().is(StoreError::lost)) << later.error().message().toStdString();
            EXPECT_EQ(store.coordinator->copyLogIntoFile(), PersistentStoreCoordinator::LogCopy::none);
            EXPECT_FALSE(saveBook(store, u"B3"_qs));
        }
        if (!c.loss)
            continue;
        // Let go: the file the store had open holds the one book saved, and the old place is as it was.
        EXPECT_EQ(booksInFileAlone(now), 1);
        EXPECT_EQ(digest(path), atPath);
        if (*c.loss == StoreWriteGate::Loss::moved) {
            EXPECT_FALSE(QFileInfo::exists(path));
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
