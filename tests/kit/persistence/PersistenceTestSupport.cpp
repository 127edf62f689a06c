#include "PersistenceTestSupport.h"

#include "kit/persistence/CDBook.h"
#include "kit/persistence/LibraryModel.h"
#include "platform/dispatch/ThreadPool.h"
#include "support/StartedProgram.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimeZone>
#include <algorithm>
#include <limits>
#include <sqlite3.h>
#include <sys/stat.h>

namespace persistencetest {

QString useFreshGroupContainer() {
    const QString folder = testsupport::makeTempDir() + QStringLiteral("/group");
    qputenv("SHELVARA_GROUP_CONTAINER", folder.toUtf8());
    return folder;
}

namespace {

Library build(const QString& folder, bool useDefaultCenter,
              DataPersistorService::Access access = DataPersistorService::Access::readWrite) {
    Library library;
    library.folder = folder;
    library.service = std::make_shared<DataPersistorService>(access);
    library.tags = std::make_shared<CoreDataTagRepository>(library.service);
    library.series = std::make_shared<CoreDataSeriesRepository>(library.service);
    library.contacts = std::make_shared<CoreDataContactRepository>(library.service);
    library.authors = std::make_shared<CoreDataAuthorRepository>(library.service);
    library.categories = std::make_shared<CoreDataCategoryRepository>(library.service);
    library.progress = std::make_shared<CoreDataProgressRepository>(library.service);
    if (useDefaultCenter)
        library.center = std::shared_ptr<platform::NotificationCenter>(
            &platform::NotificationCenter::defaultCenter(), [](platform::NotificationCenter*) {});
    else {
        // Kept for the whole run: work still queued may outlive the test that made the centre.
        static std::vector<std::shared_ptr<platform::NotificationCenter>>* centers =
            new std::vector<std::shared_ptr<platform::NotificationCenter>>();
        library.center = std::make_shared<platform::NotificationCenter>();
        centers->push_back(library.center);
    }
    library.books = CoreDataBookRepository::create(library.service, library.tags, library.series,
                                                   library.contacts, library.authors, library.categories,
                                                   library.progress, nullptr, *library.center);
    return library;
}

} // namespace

Library Library::open(bool useDefaultCenter) {
    return build(useFreshGroupContainer(), useDefaultCenter);
}

Library Library::openCurrent(bool useDefaultCenter) {
    return build(qEnvironmentVariable("SHELVARA_GROUP_CONTAINER"), useDefaultCenter);
}

Library Library::sibling(bool useDefaultCenter, DataPersistorService::Access access) const {
    return build(folder, useDefaultCenter, access);
}

void Library::onStore(const std::function<void(platform::ManagedObjectContext&)>& block) const {
    auto context = service->privateManagedObjectContext();
    context->performAndWait([&] { block(*context); });
}

Book makeBook(const QString& id, const QString& title) {
    Book book(std::optional<QString>(id), nullptr);
    book.title = title;
    book.state = BookState::library;
    return book;
}

namespace {

// Runs SQL on the file with plain SQLite (nothing of the store's settings), then closes it.
void runSql(const QString& path, const char* sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    // Like any other writer it waits for the lock: the library just let go may still end a write of its own.
    sqlite3_busy_timeout(db, 5000);
    char* message = nullptr;
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &message);
    EXPECT_EQ(rc, SQLITE_OK) << (message ? message : "");
    sqlite3_free(message);
    sqlite3_close(db);
}

QString storePath(const QString& folder) {
    return folder + u"/library.sqlite"_qs;
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// The same bytes on every run.
QByteArray noise(qsizetype size) {
    QByteArray bytes(size, Qt::Uninitialized);
    quint32 state = 12345;
    for (char& byte : bytes) {
        state = state * 1103515245u + 12345u;
        byte = char(state >> 16);
    }
    return bytes;
}

// The page of the checkpointed file that holds the book's record: the leaf pages of the books' table in the
// table's order, each holding its count of records in key order.
qint64 pageHoldingBook(const QString& path, const QString& id) {
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr),
              SQLITE_OK);
    const auto integer = [db](const QByteArray& sql) {
        sqlite3_stmt* statement = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db, sql.constData(), -1, &statement, nullptr), SQLITE_OK);
        const qint64 value =
            statement && sqlite3_step(statement) == SQLITE_ROW ? sqlite3_column_int64(statement, 0) : -1;
        sqlite3_finalize(statement);
        return value;
    };
    const qint64 before =
        integer("SELECT count(*) FROM CDBook WHERE Z_PK < (SELECT Z_PK FROM CDBook WHERE id = '" +
                id.toUtf8() + "')");
    sqlite3_stmt* leaves = nullptr;
    EXPECT_EQ(
        sqlite3_prepare_v2(db,
                           "SELECT pageno, ncell FROM dbstat WHERE name = 'CDBook' AND pagetype = 'leaf' "
                           "ORDER BY path",
                           -1, &leaves, nullptr),
        SQLITE_OK);
    qint64 page = -1;
    qint64 passed = 0;
    while (page < 0 && leaves && sqlite3_step(leaves) == SQLITE_ROW) {
        passed += sqlite3_column_int64(leaves, 1);
        if (passed > before)
            page = sqlite3_column_int64(leaves, 0);
    }
    sqlite3_finalize(leaves);
    sqlite3_close(db);
    EXPECT_GT(page, 1);
    return page;
}

// A current library of `count` books, everything in the file itself (no journal left).
void makeLibraryOfManyBooks(const QString& folder, int count = 300) {
    const QByteArray saved = qgetenv("SHELVARA_GROUP_CONTAINER");
    qputenv("SHELVARA_GROUP_CONTAINER", folder.toUtf8());
    {
        Library library = Library::openCurrent();
        library.onStore([count](platform::ManagedObjectContext& context) {
            const QDateTime base(QDate(2024, 5, 10), QTime(12, 0), QTimeZone::utc());
            for (int i = 0; i < count; ++i) {
                auto book = std::static_pointer_cast<CDBook>(
                    context.insertNewObject(*context.entityDescription(CDBook::entityName)));
                book->setId(u"B"_qs + QString::number(i));
                book->setTitle(u"Book "_qs + QString::number(i));
                book->setBookDescription(QString::fromLatin1(noise(600).toBase64()));
                book->setState(u"library"_qs);
                book->setCreatedAt(base);
                book->setUpdatedAt(base.addSecs(i));
            }
            ASSERT_TRUE(context.save());
        });
    }
    qputenv("SHELVARA_GROUP_CONTAINER", saved);
    runSql(storePath(folder), "PRAGMA wal_checkpoint(TRUNCATE);");
}

// Overwrites bytes of the file at the offset.
void overwrite(const QString& path, qint64 offset, const std::function<QByteArray(QByteArray)>& change,
               qint64 length) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.seek(offset));
    const QByteArray changed = change(file.read(length));
    ASSERT_TRUE(file.seek(offset));
    ASSERT_EQ(file.write(changed), changed.size());
}

// The book whose record the damaged libraries lose, in the middle of the books' table.
constexpr const char* damagedBook = "B150";
constexpr qint64 pageSize = 4096;

} // namespace

namespace {

// The first value of a query on the file (-1 without a row), by plain SQLite.
qint64 integerOf(const QString& path, const QByteArray& sql, const QByteArray& parameter = {}) {
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr),
              SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, sql.constData(), -1, &statement, nullptr), SQLITE_OK) << sql.constData();
    if (!parameter.isNull())
        sqlite3_bind_text(statement, 1, parameter.constData(), int(parameter.size()), SQLITE_TRANSIENT);
    const qint64 value =
        statement && sqlite3_step(statement) == SQLITE_ROW ? sqlite3_column_int64(statement, 0) : -1;
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return value;
}

// The leaf page of the books' table that holds the book's record.
qint64 leafOfBook(const QString& path, const char* id) {
    const qint64 key = integerOf(path, "SELECT Z_PK FROM CDBook WHERE id = ?", id);
    EXPECT_GT(key, 0);
    // The leaves in the table's order each hold their count of records in key order.
    const qint64 before =
        integerOf(path, "SELECT count(*) FROM CDBook WHERE Z_PK < " + QByteArray::number(key));
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr),
              SQLITE_OK);
    sqlite3_stmt* leaves = nullptr;
    sqlite3_prepare_v2(
        db,
        "SELECT pageno, ncell FROM dbstat WHERE name = 'CDBook' AND pagetype = 'leaf' ORDER BY "
        "path",
        -1, &leaves, nullptr);
    qint64 page = -1;
    qint64 passed = 0;
    while (page < 0 && leaves && sqlite3_step(leaves) == SQLITE_ROW) {
        passed += sqlite3_column_int64(leaves, 1);
        if (passed > before)
            page = sqlite3_column_int64(leaves, 0);
    }
    sqlite3_finalize(leaves);
    sqlite3_close(db);
    EXPECT_GT(page, 1);
    return page;
}

// The page's cells as offsets into the file (a page of a table or index tree, not the first page).
QList<qint64> cellsOf(const QString& path, qint64 page) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    file.seek((page - 1) * pageSize);
    const QByteArray bytes = file.read(pageSize);
    const auto u16 = [&bytes](int at) { return (int(quint8(bytes[at])) << 8) | int(quint8(bytes[at + 1])); };
    const bool leaf = bytes[0] == 0x0a || bytes[0] == 0x0d;
    const int pointers = leaf ? 8 : 12;
    QList<qint64> cells;
    for (int i = 0; i < u16(3); ++i)
        cells.append((page - 1) * pageSize + u16(pointers + 2 * i));
    return cells;
}

// The key of the record in a table leaf's cell at the offset (after the length of its payload).
qint64 keyOfTableCell(const QString& path, qint64 offset) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    file.seek(offset);
    const QByteArray bytes = file.read(18);
    int at = 0;
    while (quint8(bytes[at]) & 0x80)
        ++at; // the payload's length
    ++at;
    qint64 key = 0;
    for (int i = 0; i < 9; ++i) {
        const quint8 byte = quint8(bytes[at + i]);
        key = (key << 7) | (byte & 0x7f);
        if (!(byte & 0x80))
            break;
    }
    return key;
}

// The variable-length number at the offset (a key in a table's interior cell, after the child's number).
qint64 varintAt(const QString& path, qint64 offset) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    file.seek(offset);
    const QByteArray bytes = file.read(9);
    qint64 value = 0;
    for (int i = 0; i < bytes.size(); ++i) {
        const quint8 byte = quint8(bytes[i]);
        value = (value << 7) | (byte & 0x7f);
        if (!(byte & 0x80))
            break;
    }
    return value;
}

void zeroPage(const QString& path, qint64 page) {
    overwrite(
        path, (page - 1) * pageSize, [](QByteArray bytes) { return QByteArray(bytes.size(), 0); }, pageSize);
}

// Writes a big-endian 32-bit number (a page number of the file's own structures) at the offset.
void writePageNumber(const QString& path, qint64 offset, quint32 page) {
    const char bytes[] = {char(page >> 24), char(page >> 16), char(page >> 8), char(page)};
    overwrite(
        path, offset, [&bytes](const QByteArray&) { return QByteArray(bytes, 4); }, 4);
}

quint32 readPageNumber(const QString& path, qint64 offset) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    file.seek(offset);
    const QByteArray bytes = file.read(4);
    EXPECT_EQ(bytes.size(), 4);
    return (quint32(quint8(bytes[0])) << 24) | (quint32(quint8(bytes[1])) << 16) |
           (quint32(quint8(bytes[2])) << 8) | quint32(quint8(bytes[3]));
}

// Gives the library free pages, as deleted records leave, at the end of the file: a table that a program
// filled and dropped again, everything in the file itself afterwards.
void leaveFreePages(const QString& path) {
    runSql(path, "CREATE TABLE Z_DROPPED (content BLOB);"
                 "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300) "
                 "INSERT INTO Z_DROPPED SELECT zeroblob(3000) FROM n;"
                 "DROP TABLE Z_DROPPED; PRAGMA wal_checkpoint(TRUNCATE);");
    ASSERT_GT(integerOf(path, "PRAGMA freelist_count"), 100);
}

} // namespace

void copyLibraryToDamage(const QString& folder) {
    static const QString made = [] {
        const QString place = testsupport::makeTempDir() + u"/whole"_qs;
        makeLibraryOfManyBooks(place, 2400);
        return storePath(place);
    }();
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(QFile::copy(made, storePath(folder)));
    QFile::setPermissions(storePath(folder), QFile::ReadOwner | QFile::WriteOwner);
}

const std::vector<DamageKind>& damageKinds() {
    static const std::vector<DamageKind> kinds = {
        {"a zeroed interior page of the books' table",
         [](const QString& path) {
             // The page between the root and the book's leaf.
             const qint64 leaf = leafOfBook(path, bookAtDamage);
             const qint64 above = integerOf(
                 path,
                 "SELECT p.pageno FROM dbstat p JOIN dbstat l ON l.name = 'CDBook' AND l.pageno = ? "
                 "WHERE p.name = 'CDBook' AND p.pagetype = 'internal' AND p.path != '/' AND "
                 "l.path LIKE p.path || '%'",
                 QByteArray::number(leaf));
             ASSERT_GT(above, 1);
             zeroPage(path, above);
         },
         true},
        {"damaged cells beside the book's on a leaf",
         [](const QString& path) {
             // The lengths of the other records on the page say they run past its end (all of a record's
             // 4,061 bytes on the page: two bytes, as their own lengths take, so their keys stay readable).
             const qint64 leaf = leafOfBook(path, bookAtDamage);
             const qint64 key = integerOf(path, "SELECT Z_PK FROM CDBook WHERE id = ?", bookAtDamage);
             const QList<qint64> cells = cellsOf(path, leaf);
             ASSERT_GT(cells.size(), 1);
             for (const qint64 cell : cells)
                 if (keyOfTableCell(path, cell) != key)
                     overwrite(
                         path, cell, [](const QByteArray&) { return QByteArray("\x9f\x5d", 2); }, 2);
         },
         true},
        {"a zeroed page of the search index",
         [](const QString& path) {
             const qint64 page =
                 integerOf(path, "SELECT pageno FROM dbstat WHERE name = 'Z_BOOKSEARCH_data' ORDER BY "
                                 "pagetype = 'leaf' DESC, pageno DESC LIMIT 1");
             ASSERT_GT(page, 1);
             zeroPage(path, page);
         },
         false},
        {"a changed key in an index of the books",
         [](const QString& path) {
             // The entry of the most recently updated books points at the record beside its own.
             const qint64 page =
                 integerOf(path, "SELECT pageno FROM dbstat WHERE name = 'Z_CDBook_updatedAt' "
                                 "AND pagetype = 'leaf' ORDER BY path DESC LIMIT 1");
             ASSERT_GT(page, 1);
             const QList<qint64> cells = cellsOf(path, page);
             ASSERT_FALSE(cells.isEmpty());
             // A short payload: its length is one byte, and the record's key is its last byte.
             overwrite(
                 path, cells.constLast(),
                 [](QByteArray bytes) {
                     const int length = quint8(bytes[0]);
                     bytes = bytes.left(length + 1);
                     bytes[length] = char(bytes[length] ^ 1);
                     return bytes;
                 },
                 64);
         },
         false},
        {"a truncated file",
         [](const QString& path) {
             QFile file(path);
             ASSERT_TRUE(file.resize(file.size() / pageSize * 3 / 4 * pageSize));
         },
         true},
        {"a free-page list entry pointing at the book's leaf",
         [](const QString& path) {
             // The first free page handed out is the first entry of the first page of the list (offset 32 of
             // the file's header): the leaf of the books' table that holds the book's record.
             leaveFreePages(path);
             const qint64 leaf = leafOfBook(path, bookAtDamage);
             const quint32 trunk = readPageNumber(path, 32);
             ASSERT_GT(trunk, 1u);
             ASSERT_GT(readPageNumber(path, (trunk - 1) * pageSize + 4), 0u);
             writePageNumber(path, (trunk - 1) * pageSize + 8, quint32(leaf));
         },
         false},
        {"the book's leaf claimed by a second table",
         [](const QString& path) {
             // The search index's sizes (a table of its own, one record per book, by the book's key) take the
             // leaf of the books' table that holds the book's record for their leaf of those keys: each
             // table alone reads as whole, with records in the order of their keys.
             const qint64 leaf = leafOfBook(path, bookAtDamage);
             qint64 lowest = std::numeric_limits<qint64>::max();
             qint64 highest = 0;
             for (const qint64 cell : cellsOf(path, leaf)) {
                 lowest = std::min(lowest, keyOfTableCell(path, cell));
                 highest = std::max(highest, keyOfTableCell(path, cell));
             }
             const qint64 root = integerOf(path, "SELECT rootpage FROM sqlite_schema WHERE name = "
                                                 "'Z_BOOKSEARCH_docsize'");
             ASSERT_GT(root, 1);
             QFile file(path);
             ASSERT_TRUE(file.open(QIODevice::ReadOnly));
             ASSERT_TRUE(file.seek((root - 1) * pageSize));
             ASSERT_EQ(file.read(1), QByteArray("\x05", 1)); // an interior page of a table
             file.close();
             // The child that holds the keys up to its cell's key, after the cell before; the last one (its
             // number in the page's header) those after the last cell.
             qint64 child = (root - 1) * pageSize + 8;
             qint64 below = 0;
             for (const qint64 cell : cellsOf(path, root)) {
                 const qint64 key = varintAt(path, cell + 4); // after the child's number
                 if (key >= highest) {
                     child = cell;
                     break;
                 }
                 below = key;
             }
             ASSERT_LT(below, lowest);
             writePageNumber(path, child, quint32(leaf));
         },
         false},
        {"a file cut in the middle of its free pages",
         [](const QString& path) {
             leaveFreePages(path);
             const qint64 free = integerOf(path, "PRAGMA freelist_count");
             QFile file(path);
             ASSERT_TRUE(file.resize(file.size() - free / 2 * pageSize));
         },
         true},
    };
    return kinds;
}

void makeUnmarkedStore(const QString& folder) {
    const QByteArray saved = qgetenv("SHELVARA_GROUP_CONTAINER");
    qputenv("SHELVARA_GROUP_CONTAINER", folder.toUtf8());
    {
        Library library = Library::openCurrent();
        auto inserted = await<bool>(
            [&](auto done) { library.books->insert(makeBook(u"9780441013593"_qs, u"Dune"_qs), true, done); });
        EXPECT_TRUE(inserted && *inserted);
    }
    // The insert's completion comes before its work on the store's queue has let the library go: until then
    // this process still holds the library open, its writer's mark too, which a test would take for that of
    // the program it then starts.
    EXPECT_TRUE(platform::ThreadPool::shared().waitUntilIdle(testsupport::patience));
    qputenv("SHELVARA_GROUP_CONTAINER", saved);
    runSql(storePath(folder), "PRAGMA application_id = 0; PRAGMA user_version = 0; "
                              "PRAGMA wal_checkpoint(TRUNCATE);");
}

QByteArray fileDigest(const QString& path) {
    // Read by a process of its own: this one may have the file open through SQLite, and closing a descriptor
    // of the file here would drop every lock that SQLite holds on it in this process (another program could
    // then take the file for unused and remove its log and index).
    if (!QFileInfo(path).isFile())
        return {};
    testsupport::StartedProgram sum;
    sum.start(QStringLiteral("sha256sum"), {QStringLiteral("--"), path});
    if (!sum.waitForFinished() || sum.exitStatus() != QProcess::NormalExit || sum.exitCode() != 0)
        return {};
    return sum.readAllStandardOutput().left(64);
}

const std::vector<BadStoreFile>& badStoreFiles() {
    static const std::vector<BadStoreFile> files = {
        {"random bytes", [](const QString& folder) { writeFile(storePath(folder), noise(8192)); },
         "file is not a database"},
        {"a truncated copy of a store",
         [](const QString& folder) {
             const QString whole = folder + u"/whole.sqlite"_qs;
             runSql(whole, "CREATE TABLE Z_METADATA (key TEXT PRIMARY KEY, value TEXT);"
                           "INSERT INTO Z_METADATA VALUES ('identifier', 'x'), ('model', 'y');"
                           "CREATE TABLE CDBook (Z_PK INTEGER PRIMARY KEY, title TEXT);"
                           "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
                           "INSERT INTO CDBook (title) SELECT hex(randomblob(100)) FROM n;");
             QFile file(whole);
             ASSERT_TRUE(file.open(QIODevice::ReadOnly));
             writeFile(storePath(folder), file.read(file.size() / 2));
             file.close();
             QFile::remove(whole);
         },
         "malformed"},
        {"another program's database",
         [](const QString& folder) {
             runSql(storePath(folder), "CREATE TABLE notes (id INTEGER PRIMARY KEY, text TEXT);"
                                       "INSERT INTO notes (text) VALUES ('keep me');");
         },
         "another program's database"},
        {"another program's database with a table named as a store's",
         [](const QString& folder) {
             runSql(storePath(folder),
                    "CREATE TABLE CDBook (title TEXT); INSERT INTO CDBook VALUES ('mine');");
         },
         "another program's database"},
        {"a database marked by another program",
         [](const QString& folder) {
             runSql(storePath(folder),
                    "PRAGMA application_id = 305419896; CREATE TABLE Z_METADATA (key, value);"
                    "INSERT INTO Z_METADATA VALUES ('identifier', 'x'), ('model', 'y');");
         },
         "application id 305419896"},
        {"a store of a newer version",
         [](const QString& folder) {
             makeUnmarkedStore(folder);
             const QByteArray sql =
                 "PRAGMA application_id = " + QByteArray::number(LibraryModel::applicationId) +
                 "; PRAGMA user_version = 999; PRAGMA wal_checkpoint(TRUNCATE);";
             runSql(storePath(folder), sql.constData());
         },
         "newer version"},
        {"a library with bytes flipped in the middle",
         [](const QString& folder) {
             makeLibraryOfManyBooks(folder);
             const qint64 page = pageHoldingBook(storePath(folder), QString::fromLatin1(damagedBook));
             // The page's header: what the page is and where its records lie.
             overwrite(
                 storePath(folder), (page - 1) * pageSize,
                 [](QByteArray bytes) {
                     for (char& byte : bytes)
                         byte = char(~byte);
                     return bytes;
                 },
                 12);
         },
         "is damaged", false, damagedBook},
        {"a library with pages of zeros in the middle",
         [](const QString& folder) {
             makeLibraryOfManyBooks(folder);
             const qint64 page = pageHoldingBook(storePath(folder), QString::fromLatin1(damagedBook));
             overwrite(
                 storePath(folder), (page - 1) * pageSize,
                 [](QByteArray bytes) { return QByteArray(bytes.size(), 0); }, 2 * pageSize);
         },
         "is damaged", false, damagedBook},
        {"a read-only file",
         [](const QString& folder) {
             makeUnmarkedStore(folder);
             ASSERT_EQ(::chmod(QFile::encodeName(storePath(folder)).constData(), 0444), 0);
         },
         "cannot be written", true},
        {"a folder that is not writable",
         [](const QString& folder) {
             makeUnmarkedStore(folder);
             ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0555), 0);
         },
         "is not writable", true},
    };
    return files;
}

} // namespace persistencetest
