#include "PersistenceTestSupport.h"

#include "kit/persistence/CDBook.h"
#include "kit/persistence/LibraryModel.h"
#include "support/TestEnvironment.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTimeZone>
#include <sqlite3.h>
#include <sys/stat.h>

namespace persistencetest {

QString useFreshGroupContainer() {
    const QString folder = testsupport::makeTempDir() + QStringLiteral("/group");
    qputenv("SHELVARA_GROUP_CONTAINER", folder.toUtf8());
    return folder;
}

namespace {

Library build(const QString& folder, bool useDefaultCenter) {
    Library library;
    library.folder = folder;
    library.service = std::make_shared<DataPersistorService>();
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

Library Library::sibling(bool useDefaultCenter) const {
    return build(folder, useDefaultCenter);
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

// A current library of a few hundred books, everything in the file itself (no journal left).
void makeLibraryOfManyBooks(const QString& folder) {
    const QByteArray saved = qgetenv("SHELVARA_GROUP_CONTAINER");
    qputenv("SHELVARA_GROUP_CONTAINER", folder.toUtf8());
    {
        Library library = Library::openCurrent();
        library.onStore([](platform::ManagedObjectContext& context) {
            const QDateTime base(QDate(2024, 5, 10), QTime(12, 0), QTimeZone::utc());
            for (int i = 0; i < 300; ++i) {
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

void makeUnmarkedStore(const QString& folder) {
    const QByteArray saved = qgetenv("SHELVARA_GROUP_CONTAINER");
    qputenv("SHELVARA_GROUP_CONTAINER", folder.toUtf8());
    {
        Library library = Library::openCurrent();
        auto inserted = await<bool>(
            [&](auto done) { library.books->insert(makeBook(u"9780441013593"_qs, u"Dune"_qs), true, done); });
        EXPECT_TRUE(inserted && *inserted);
    }
    qputenv("SHELVARA_GROUP_CONTAINER", saved);
    runSql(storePath(folder), "PRAGMA application_id = 0; PRAGMA user_version = 0; "
                              "PRAGMA wal_checkpoint(TRUNCATE);");
}

QByteArray fileDigest(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result().toHex();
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
