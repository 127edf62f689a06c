#include "platform/store/PersistentStoreCoordinator.h"

#include "platform/core/Clock.h"
#include "platform/core/Uuid.h"
#include "platform/store/DerivedColumnsState.h"
#include "platform/store/SqliteConnection.h"
#include "platform/store/SqliteTransaction.h"
#include "platform/store/StoreChangeMonitor.h"
#include "platform/store/StoreDamage.h"
#include "platform/store/StoreError.h"
#include "platform/store/StoreLogFiles.h"
#include "platform/store/StoreWriteGate.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

QByteArray columnType(AttributeType type) {
    switch (type) {
    case AttributeType::string:
    case AttributeType::stringList:
        return "TEXT";
    case AttributeType::integer64:
    case AttributeType::boolean:
    case AttributeType::date:
        return "INTEGER";
    case AttributeType::doubleType:
        return "REAL";
    case AttributeType::binary:
    case AttributeType::transformable:
        return "BLOB";
    }
    return "BLOB";
}

QByteArray indexName(const QString& entity, const QStringList& keys) {
    return EntityDescription::quoted(QStringLiteral("Z_%1_%2").arg(entity, keys.join(QLatin1Char('_'))));
}

// Row count below which a table is read whole anyway and its statistics do not matter.
constexpr qint64 statisticsThreshold = 1000;

qint64 singleInteger(SqliteConnection& connection, const QByteArray& sql, const QString& parameter,
                     qint64 fallback) {
    auto statement = connection.prepare(sql);
    if (!statement)
        return fallback;
    if (!parameter.isNull())
        statement->bind(1, parameter);
    auto row = statement->step();
    if (!row || !*row || statement->isNull(0))
        return fallback;
    return statement->int64(0);
}

// How the statistics wait for another program's write: as long as the connection's wait, unless `waits` is
// off (the note alone is not worth waiting for) or `stop` says so.
struct StatisticsWait {
    int limit = 0; // milliseconds
    bool waits = true;
    const std::function<bool()>* stop = nullptr;

    bool stopped() const { return stop && *stop && (*stop)(); }
};

int waitForWriter(void* context, int count) {
    constexpr int step = 10; // milliseconds
    const auto* wait = static_cast<const StatisticsWait*>(context);
    if (!wait->waits || wait->stopped() || qint64(count) * step >= wait->limit)
        return 0;
    sqlite3_sleep(step);
    return 1;
}

// The query planner picks between an index and a scan by its statistics; without them it takes every
// equality on an indexed column for a selective one, and reads most of a large table through the index
// and a sort. A table's statistics are gathered again when it has grown or shrunk by a quarter since
// they were taken. Counting a large table's rows reads the whole of one of its indexes, so they are counted
// only when they may have grown that much: the largest key (one look into the table's tree) bounds the
// rows of a table, and the rows added since the largest key noted at the last count. Rows deleted alone do
// not bring a count (a table's statistics taken when it was larger lead the planner to the same indexes).
// Each table's statistics and note are one write transaction, which a file found damaged refuses. Failing
// here only leaves queries slower, so errors are ignored.
void refreshStatistics(SqliteConnection& connection, const ObjectModel& model, StatisticsWait& wait) {
    const bool haveStatistics =
        singleInteger(connection, "SELECT count(*) FROM sqlite_master WHERE name = 'sqlite_stat1'", {}, 0) >
        0;
    for (int e = 0; e < model.entityCount(); ++e) {
        const EntityDescription& entity = model.entity(e);
        const qint64 newest = singleInteger(connection, "SELECT max(Z_PK) FROM " + entity.tableName(), {}, 0);
        if (newest < statisticsThreshold)
            continue;
        // The first number of a statistics row is the table's row count when it was taken.
        const qint64 counted =
            haveStatistics
                ? singleInteger(connection,
                                "SELECT CAST(stat AS INTEGER) FROM sqlite_stat1 WHERE tbl = ? LIMIT 1",
                                entity.name(), 0)
                : 0;
        const QString noteKey = QStringLiteral("statistics.") + entity.name();
        const qint64 noted = singleInteger(
            connection, "SELECT CAST(value AS INTEGER) FROM Z_METADATA WHERE key = ?", noteKey, -1);
        if (noted >= 0 && (newest - noted) * 4 <= std::max(counted, statisticsThreshold))
            continue;
        const qint64 rows = singleInteger(connection, "SELECT count(*) FROM " + entity.tableName(), {}, 0);
        const bool analyse = rows >= statisticsThreshold &&
                             !(counted > 0 && rows * 4 <= counted * 5 && rows * 5 >= counted * 4);
        // The note alone is not worth waiting for another program's write: without it the rows are counted
        // again.
        wait.waits = analyse;
        auto transaction = SqliteTransaction::begin(connection, SqliteTransaction::Kind::write);
        wait.waits = true;
        if (!transaction)
            return;
        if (analyse && !connection.exec("ANALYZE " + entity.tableName()))
            return;
        if (auto note = connection.prepare("INSERT OR REPLACE INTO Z_METADATA (key, value) VALUES (?, ?)")) {
            note->bind(1, noteKey);
            note->bind(2, QString::number(newest));
            note->run();
        }
        if (!transaction->commit())
            return;
    }
}

// The first value of the first row a query gives, read by `read` (`none` without a row or value).
template <class T, class Read>
Result<T> firstValue(SqliteConnection& connection, const QByteArray& sql, Read read, T none) {
    auto statement = connection.prepare(sql);
    if (!statement)
        return fail(statement.error());
    auto row = statement->step();
    if (!row)
        return fail(row.error());
    return *row && !statement->isNull(0) ? read(*statement) : none;
}

// The one integer a query gives.
Result<qint64> integerOf(SqliteConnection& connection, const QByteArray& sql) {
    return firstValue<qint64>(
        connection, sql, [](SqliteStatement& row) { return row.int64(0); }, 0);
}

// The one text a query gives (empty without one).
Result<QString> queryText(SqliteConnection& connection, const QByteArray& sql) {
    return firstValue<QString>(
        connection, sql, [](SqliteStatement& row) { return row.text(0); }, QString());
}

} // namespace

PersistentStoreCoordinator::PersistentStoreCoordinator(std::shared_ptr<const ObjectModel> model)
    : m_model(std::move(model)) {}

PersistentStoreCoordinator::~PersistentStoreCoordinator() {
    if (m_monitor)
        m_monitor->removeCoordinator(this);
    if (m_adopted) {
        // A file moved or replaced while the store was open has its log folded in before the last
        // connection closes, which SQLite no longer does once the file has another name.
        StoreWriteGate::verify(m_description.url);
        // The index's mapping goes with the held connection.
        m_indexView->detach();
        StoreWriteGate::release(m_description.url, this);
    }
}

bool PersistentStoreCoordinator::foldLog(std::chrono::steady_clock::time_point deadline) {
    std::lock_guard lock(m_foldMutex);
    // A damaged file keeps its log as it is.
    if (!m_heldConnection || StoreDamage::isDamaged(m_description.url))
        return false;
    sqlite3* db = m_heldConnection->handle();
    // The fold is the lost file's last work: it runs through the program's end, and is not stopped with the
    // file's other reads.
    m_heldConnection->setWaitsThroughGiveUp(true);
    // Every frame into the file and the log emptied, which needs every reader of an older state of the file
    // to have moved on: tried again, a short wait at a time, as they end.
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        m_heldConnection->setLockWait(int(std::clamp<qint64>(left.count(), 0, 100)));
        int logFrames = -1;
        int copiedFrames = -1;
        const int rc =
            sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, &logFrames, &copiedFrames);
        if (rc == SQLITE_OK && logFrames == 0)
            return true;
        if ((rc != SQLITE_OK && (rc & 0xff) != SQLITE_BUSY) || left.count() <= 0)
            return false;
    }
}

Result<QString> PersistentStoreCoordinator::keepCopy(const QString& base) {
    std::lock_guard lock(m_foldMutex);
    if (!m_heldConnection)
        return fail(Error(StoreError::noStore, QStringLiteral("the library is not open")));
    m_heldConnection->setWaitsThroughGiveUp(true);
    // A save let through before the loss was marked may still be writing its last frames into the log, and a
    // copy read from an earlier state would leave out what the program was told is saved: the copy waits for
    // the write lock, which such a save holds until it is whole. Saves after the mark are refused.
    m_heldConnection->setLockWait(int(StoreWriteGate::foldBound.count()));
    SqliteTransaction::waitForWriter(*m_heldConnection);
    // Written under a name of its own first, then given its name without replacing anything that stands
    // there: a copy cut short is never taken for a whole one.
    const QString partial = base + QStringLiteral("-partial-") + makeUuidString().left(8);
    const QByteArray partialName = QFile::encodeName(partial);
    auto copy = m_heldConnection->prepare("VACUUM INTO ?");
    if (!copy)
        return fail(copy.error());
    copy->bind(1, partial);
    if (auto copied = copy->run(); !copied) {
        ::unlink(partialName.constData());
        return fail(
            Error(copied.error().is(StoreError::damaged) ? StoreError::damaged : StoreError::openFailed,
                  QStringLiteral("%1 cannot be written: %2").arg(partial, copied.error().message())));
    }
    *copy = SqliteStatement();
    ::chmod(partialName.constData(), 0600);
    if (const int written = ::open(partialName.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        written >= 0) {
        ::fsync(written);
        ::close(written);
    }
    for (int attempt = 1; attempt < 100; ++attempt) {
        const QString name = attempt == 1 ? base : base + QStringLiteral("-%1").arg(attempt);
        const QByteArray encoded = QFile::encodeName(name);
        int rc =
            ::renameat2(AT_FDCWD, partialName.constData(), AT_FDCWD, encoded.constData(), RENAME_NOREPLACE);
        // A file system that cannot rename without replacing: a link, which fails where something stands.
        if (rc != 0 && errno == EINVAL && (rc = ::link(partialName.constData(), encoded.constData())) == 0)
            ::unlink(partialName.constData());
        if (rc == 0) {
            const QByteArray folder = QFile::encodeName(QFileInfo(name).absolutePath());
            if (const int directory = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
                directory >= 0) {
                ::fsync(directory);
                ::close(directory);
            }
            return name;
        }
        if (errno != EEXIST)
            break;
    }
    const QString why = QString::fromLocal8Bit(std::strerror(errno));
    ::unlink(partialName.constData());
    return fail(Error(StoreError::openFailed, QStringLiteral("%1 cannot be made (%2)").arg(base, why)));
}

VoidResult PersistentStoreCoordinator::makeStoreFile(const QString& path) {
    // A log or index left where no file stands is another file's (one moved away from here, whose program
    // may still have the index open): neither is taken for the new store's. An index is rebuilt from its log
    // and goes; a log that still holds something is set aside, and said.
    // A link at the path (to a library kept elsewhere) is followed to the name it leads to, where SQLite,
    // which follows it too, opens the file and names its log and index.
    QByteArray file = QFile::encodeName(path);
    for (int hop = 0; hop < 40; ++hop) {
        char target[PATH_MAX];
        const ssize_t length = ::readlink(file.constData(), target, sizeof target);
        if (length <= 0 || length == ssize_t(sizeof target))
            break;
        QByteArray next(target, qsizetype(length));
        if (!next.startsWith('/'))
            next.prepend(file.left(file.lastIndexOf('/') + 1));
        file = next;
    }
    const auto missing = [&file] {
        struct stat info {};
        return ::lstat(file.constData(), &info) != 0 && errno == ENOENT;
    };
    const auto regular = [](const QByteArray& name, qint64* size) {
        struct stat info {};
        if (::lstat(name.constData(), &info) != 0 || !S_ISREG(info.st_mode))
            return false;
        *size = qint64(info.st_size);
        return true;
    };
    qint64 size = 0;
    const QByteArray index = file + "-shm";
    if (regular(index, &size) && missing())
        ::unlink(index.constData());
    const QByteArray log = file + "-wal";
    if (regular(log, &size) && missing()) {
        if (size == 0) {
            ::unlink(log.constData());
        } else {
            const QByteArray aside = log + "-left-" + Clock::now().toString(u"yyyyMMdd-HHmmss"_qs).toLatin1();
            if (::rename(log.constData(), aside.constData()) == 0)
                std::fprintf(
                    stderr,
                    "%s: %s was left beside no library (its file was moved or removed): set aside as "
                    "%s\n",
                    qPrintable(QCoreApplication::applicationName()), log.constData(), aside.constData());
        }
    }
    // Private from its first byte; a program that made it at the same moment made the same new store.
    const int made = ::open(file.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (made >= 0) {
        ::close(made);
        return {};
    }
    if (errno == EEXIST)
        return {};
    return fail(Error(StoreError::openFailed, QStringLiteral("the store file cannot be made (%1: %2)")
                                                  .arg(path, QString::fromLocal8Bit(std::strerror(errno)))));
}

void PersistentStoreCoordinator::addUpgradeStep(std::shared_ptr<const StoreUpgradeStep> step) {
    m_steps.push_back(std::move(step));
}

VoidResult PersistentStoreCoordinator::addPersistentStore(const StoreDescription& description) {
    if (m_loaded)
        return fail(Error(StoreError::openFailed, QStringLiteral("the coordinator already has a store")));
    m_description = description;
    if (!QFileInfo::exists(description.url))
        if (auto made = makeStoreFile(description.url); !made)
            return made;
    // The log and index beside the file, before this process first opens it: another file's are not taken
    // for its own, and none is made beside a program that lost its own.
    struct stat info {};
    const QByteArray file = QFile::encodeName(description.url);
    if (::stat(file.constData(), &info) != 0)
        return fail(Error(StoreError::openFailed,
                          QStringLiteral("the store file cannot be looked at (%1: %2)")
                              .arg(description.url, QString::fromLocal8Bit(std::strerror(errno)))));
    const StoreWriteGate::FileIdentity identity{quint64(info.st_dev), quint64(info.st_ino)};
    if (!StoreWriteGate::isOpenHere(identity))
        if (auto checked = StoreLogFiles::checkBeforeOpen(description.url); !checked)
            return checked;
    // Programs writing one file through two names would keep two logs of it, and damage it: a program
    // that writes opens it only while it, its log and its index each have one name. No program writes the
    // file or its log through any name while they have two, so a program that only reads them cannot be
    // misled by one; but every reader writes its place in the log's index, which it therefore opens only
    // while that has one name.
    {
        QList<StoreWriteGate::LinkedFile> linked;
        if (info.st_nlink > 1 && !description.readOnly)
            linked.append({description.url, qint64(info.st_nlink)});
        char resolved[PATH_MAX];
        if (::realpath(file.constData(), resolved))
            for (const char* suffix : {"-wal", "-shm"}) {
                if (description.readOnly && std::strcmp(suffix, "-shm") != 0)
                    continue;
                const QByteArray name = QByteArray(resolved) + suffix;
                struct stat logInfo {};
                if (::stat(name.constData(), &logInfo) == 0 && logInfo.st_nlink > 1)
                    linked.append({QFile::decodeName(name), qint64(logInfo.st_nlink)});
            }
        if (!linked.isEmpty())
            return fail(
                Error(StoreError::linked,
                      StoreWriteGate::linkedMessage(linked) +
                          (description.readOnly
                               ? QStringLiteral(" A program that only reads the library writes its "
                                                "place in the log's index as it reads, so it does not "
                                                "read the library either while the index has another "
                                                "name.")
                               : QString())));
    }
    // From here on the file is this store's: whatever the path names later, nothing else is written to
    // (StoreWriteGate), the upgrade below neither.
    StoreWriteGate::Keeper keeper;
    if (!description.readOnly)
        keeper = StoreWriteGate::Keeper{[this](auto deadline) { return foldLog(deadline); },
                                        [this](const QString& base) { return keepCopy(base); },
                                        {}};
    keeper.index = m_indexView;
    StoreWriteGate::adopt(description.url, identity, this, std::move(keeper));
    m_adopted = true;
    auto exists = checkStoreFile(description);
    if (!exists)
        return fail(exists.error());
    // The file is examined reading only: a program that opens a current store writes nothing and waits for
    // no writer.
    bool current = false;
    if (*exists) {
        auto reader = SqliteConnection::openReadOnly(description.url);
        if (!reader)
            return fail(reader.error());
        auto examined = isCurrent(**reader);
        if (!examined)
            return fail(examined.error());
        current = *examined;
    }
    // A program that writes is known to have the file open until it lets it go (a program that only reads
    // and brings the file up to date, for as long as that takes): an end without letting it go is seen
    // afterwards.
    if (!description.readOnly)
        m_writerMark = StoreWriterMarks::hold(description.url);
    if (!current) {
        const auto upgrading = m_writerMark ? nullptr : StoreWriterMarks::hold(description.url);
        if (auto upgraded = upgrade(description); !upgraded)
            return upgraded;
    }
    auto connection = openConnectionNow(!description.readOnly);
    if (!connection)
        return fail(connection.error());
    // A connection held while the store is open: the log goes into the file through it at the end, or at
    // once when the file's path no longer names it (one that has the file open, since a checkpoint needs no
    // name), and the checkpoint record of the log's index is read through its mapping of the index.
    {
        auto held = openConnectionNow(!description.readOnly);
        if (!held)
            return fail(held.error());
        // A connection that only reads has mapped nothing yet.
        if (auto read = (*held)->exec("SELECT count(*) FROM sqlite_master"); !read)
            return fail(read.error());
        m_indexView->attach(**held);
        std::lock_guard lock(m_foldMutex);
        m_heldConnection = std::move(*held);
    }
    auto identifier = (*connection)->prepare("SELECT value FROM Z_METADATA WHERE key = 'identifier'");
    if (!identifier)
        return fail(identifier.error());
    auto row = identifier->step();
    if (!row)
        return fail(row.error());
    m_identifier = *row ? identifier->text(0) : QString();
    *identifier = SqliteStatement();
    // The read opened the log and its index beside the file (where SQLite names them, links followed): a
    // writer's later writes look at them too, and no connection of this process opens another file there.
    StoreWriteGate::noteLogFiles(description.url,
                                 QString::fromUtf8(sqlite3_db_filename((*connection)->handle(), "main")));
    m_loaded = true;
    if (description.remoteChangeNotifications) {
        m_monitor = StoreChangeMonitor::forStore(QFileInfo(description.url).absoluteFilePath());
        m_monitor->addCoordinator(weak_from_this(), this);
    }
    return {};
}

void PersistentStoreCoordinator::refreshPlannerStatistics(const std::function<bool()>& stop) const {
    if (!m_loaded || m_description.readOnly || StoreWriteGate::refusal(m_description.url))
        return;
    auto connection = openConnection();
    if (!connection)
        return;
    StatisticsWait wait;
    wait.limit = (*connection)->lockWait();
    wait.stop = &stop;
    sqlite3* handle = (*connection)->handle();
    sqlite3_busy_handler(handle, waitForWriter, &wait);
    // Stopped, the statement under way ends at once; its transaction is rolled back.
    if (stop)
        sqlite3_progress_handler(
            handle, 1000,
            [](void* context) { return static_cast<const StatisticsWait*>(context)->stopped() ? 1 : 0; },
            &wait);
    refreshStatistics(**connection, *m_model, wait);
    for (const auto& columns : m_derived)
        if (const EntityDescription* entity = m_model->entity(columns->entityName());
            entity && !wait.stopped())
            DerivedColumnsState::analyseNewIndexes(**connection, *entity);
}

PersistentStoreCoordinator::LogCopy
PersistentStoreCoordinator::copyLogIntoFile(std::chrono::milliseconds readerWait) const {
    if (!m_loaded || m_description.readOnly || StoreWriteGate::refusal(m_description.url))
        return LogCopy::none;
    std::lock_guard lock(m_foldMutex);
    const std::unique_ptr<SqliteConnection>* connection = &m_heldConnection;
    if (!*connection)
        return LogCopy::none;
    // What no reader holds back is copied without waiting for anyone (another program's write under way
    // neither: what it has not committed is not in the log yet). Only when a reader on an older state of the
    // file held part of it back, a full checkpoint waits (through the busy handler) for the readers to move
    // on, and copies the rest.
    int logFrames = -1;
    int copiedFrames = -1;
    const auto checkpoint = [&](int mode) {
        // The file's length is taken before the look that lets the checkpoint through: a change between
        // the two is found by the look, one after it by the checkpoint's first write.
        const StoreWriteGate::CheckpointScope scope(m_description.url);
        if (!StoreWriteGate::mayCopyLogIntoFile(m_description.url))
            return int(SQLITE_ABORT);
        const int rc =
            sqlite3_wal_checkpoint_v2((*connection)->handle(), nullptr, mode, &logFrames, &copiedFrames);
        if (rc == SQLITE_OK || (rc & 0xff) == SQLITE_BUSY)
            StoreWriteGate::checkpointed(m_description.url, (*connection)->handle());
        return rc;
    };
    int rc = checkpoint(SQLITE_CHECKPOINT_PASSIVE);
    if (rc == SQLITE_OK && copiedFrames == logFrames)
        return LogCopy::whole;
    (*connection)->setLockWait(int(readerWait.count()));
    (*connection)->setWaitsThroughGiveUp(true);
    rc = checkpoint(SQLITE_CHECKPOINT_FULL);
    if (rc != SQLITE_OK && (rc & 0xff) != SQLITE_BUSY)
        return LogCopy::none;
    return rc == SQLITE_OK && copiedFrames == logFrames ? LogCopy::whole : LogCopy::partly;
}

Result<bool> PersistentStoreCoordinator::checkStoreFile(const StoreDescription& description) const {
    // A missing or empty file becomes a new store.
    const QFileInfo info(description.url);
    if (!info.exists())
        return false;
    if (!info.isFile())
        return fail(Error(StoreError::openFailed, QStringLiteral("the store's path is not a file")));
    if (info.size() == 0)
        return false;

    // Read only, so that a file that is refused stays exactly as it was.
    auto connection = SqliteConnection::openReadOnly(description.url);
    if (!connection)
        return fail(Error(StoreError::openFailed, connection.error().message()));
    const auto unreadable = [](const Error& error) {
        if (error.is(StoreError::damaged) || error.is(StoreError::busy))
            return fail(error);
        return fail(Error(StoreError::openFailed,
                          QStringLiteral("the file cannot be read as a store: %1").arg(error.message())));
    };
    auto mark = integerOf(**connection, "PRAGMA application_id");
    if (!mark)
        return unreadable(mark.error());
    if (*mark != 0 && *mark != description.applicationId)
        return fail(
            Error(StoreError::notAStore,
                  QStringLiteral("the file is another program's database (application id %1)").arg(*mark)));
    if (*mark == 0) {
        // From before the mark: a store holds its metadata; a database with anything else is not one.
        auto tables = integerOf(**connection, "SELECT count(*) FROM sqlite_master");
        if (!tables)
            return unreadable(tables.error());
        if (*tables > 0) {
            auto ours = integerOf(**connection, "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND "
                                                "name = 'Z_METADATA'");
            if (!ours)
                return unreadable(ours.error());
            auto keys = *ours > 0 ? integerOf(**connection, "SELECT count(*) FROM Z_METADATA WHERE key IN "
                                                            "('identifier', 'model')")
                                  : Result<qint64>(0);
            if (!keys)
                return unreadable(keys.error());
            if (*keys != 2)
                return fail(
                    Error(StoreError::notAStore, QStringLiteral("the file is another program's database")));
        }
    }
    auto version = integerOf(**connection, "PRAGMA user_version");
    if (!version)
        return unreadable(version.error());
    if (*version > m_model->version())
        return fail(Error(
            StoreError::newerModel,
            QStringLiteral("the store was written by a newer version of the program (model version %1; this "
                           "one knows versions up to %2)")
                .arg(*version)
                .arg(m_model->version())));
    return true;
}

namespace {

// The tables and indexes of the model's schema, each with the statement that makes it.
struct SchemaObject {
    QString name; // as sqlite_master names it
    QByteArray sql;
};

std::vector<SchemaObject> schemaObjects(const ObjectModel& model) {
    std::vector<SchemaObject> objects;
    objects.push_back({QStringLiteral("Z_METADATA"),
                       "CREATE TABLE IF NOT EXISTS Z_METADATA (key TEXT PRIMARY KEY, value TEXT);"});
    objects.push_back(
        {QStringLiteral("Z_HISTORY"),
         "CREATE TABLE IF NOT EXISTS Z_HISTORY (token INTEGER PRIMARY KEY AUTOINCREMENT, author TEXT, "
         "timestamp INTEGER, changes BLOB);"});
    const auto unquoted = [](const QByteArray& quoted) {
        return QString::fromUtf8(quoted.mid(1, quoted.size() - 2));
    };
    for (int e = 0; e < model.entityCount(); ++e) {
        const EntityDescription& entity = model.entity(e);
        QByteArray columns = "Z_PK INTEGER PRIMARY KEY AUTOINCREMENT";
        for (const auto& attribute : entity.attributes())
            columns += ", " + EntityDescription::quoted(attribute.name) + " " + columnType(attribute.type);
        for (int relationship : entity.foreignKeys())
            columns += ", " + EntityDescription::quoted(entity.relationship(relationship).name) + " INTEGER";
        objects.push_back({unquoted(entity.tableName()),
                           "CREATE TABLE IF NOT EXISTS " + entity.tableName() + " (" + columns + ");"});
    }
    for (int e = 0; e < model.entityCount(); ++e) {
        const EntityDescription& entity = model.entity(e);
        for (const auto& index : entity.indexes()) {
            QByteArray columns;
            for (const QString& key : index.keys)
                columns += (columns.isEmpty() ? "" : ", ") + EntityDescription::quoted(key);
            const QByteArray name = indexName(entity.name(), index.keys);
            objects.push_back({unquoted(name), "CREATE INDEX IF NOT EXISTS " + name + " ON " +
                                                   entity.tableName() + " (" + columns + ");"});
        }
        for (int relationshipIndex : entity.foreignKeys()) {
            const QString name = entity.relationship(relationshipIndex).name;
            const QByteArray index = indexName(entity.name(), {name});
            objects.push_back({unquoted(index), "CREATE INDEX IF NOT EXISTS " + index + " ON " +
                                                    entity.tableName() + " (" +
                                                    EntityDescription::quoted(name) + ");"});
        }
        for (const auto& relationship : entity.relationships()) {
            if (relationship.storage != RelationshipDescription::Storage::joinTable ||
                !relationship.joinSource)
                continue;
            const QString plainName = unquoted(relationship.joinTable);
            objects.push_back(
                {plainName, "CREATE TABLE IF NOT EXISTS " + relationship.joinTable +
                                " (src INTEGER NOT NULL, dst INTEGER NOT NULL, PRIMARY KEY (src, "
                                "dst)) WITHOUT ROWID;"});
            objects.push_back({plainName + QStringLiteral("_dst"),
                               "CREATE INDEX IF NOT EXISTS \"" + plainName.toUtf8() + "_dst\" ON " +
                                   relationship.joinTable + " (dst, src);"});
        }
    }
    return objects;
}

// The statements that add the columns of the model that the entity's table lacks (an older model).
Result<QByteArray> missingColumns(SqliteConnection& connection, const EntityDescription& entity) {
    auto columnNames = connection.columnNames(entity.tableName());
    if (!columnNames)
        return fail(columnNames.error());
    const QSet<QString>& existing = *columnNames;
    QByteArray added;
    for (const auto& attribute : entity.attributes())
        if (!existing.contains(attribute.name))
            added += "ALTER TABLE " + entity.tableName() + " ADD COLUMN " +
                     EntityDescription::quoted(attribute.name) + " " + columnType(attribute.type) + ";";
    for (int relationship : entity.foreignKeys())
        if (!existing.contains(entity.relationship(relationship).name))
            added += "ALTER TABLE " + entity.tableName() + " ADD COLUMN " +
                     EntityDescription::quoted(entity.relationship(relationship).name) + " INTEGER;";
    return added;
}

} // namespace

Result<bool> PersistentStoreCoordinator::schemaIsCurrent(SqliteConnection& connection) const {
    // The header marks and the journal.
    auto mark = integerOf(connection, "PRAGMA application_id");
    if (!mark)
        return fail(mark.error());
    auto version = integerOf(connection, "PRAGMA user_version");
    if (!version)
        return fail(version.error());
    auto journal = queryText(connection, "PRAGMA journal_mode");
    if (!journal)
        return fail(journal.error());
    if (*mark != m_description.applicationId || *version != m_model->version() ||
        journal->compare(u"wal"_qs, Qt::CaseInsensitive) != 0)
        return false;
    // Every table and index of the model, with every column.
    QSet<QString> names;
    {
        auto statement = connection.prepare("SELECT name FROM sqlite_master");
        if (!statement)
            return fail(statement.error());
        for (;;) {
            auto row = statement->step();
            if (!row)
                return fail(row.error());
            if (!*row)
                break;
            names.insert(statement->text(0));
        }
    }
    for (const SchemaObject& object : schemaObjects(*m_model))
        if (!names.contains(object.name))
            return false;
    for (int e = 0; e < m_model->entityCount(); ++e) {
        auto missing = missingColumns(connection, m_model->entity(e));
        if (!missing)
            return fail(missing.error());
        if (!missing->isEmpty())
            return false;
    }
    // The metadata: the store's identifier and the model that wrote it.
    auto identifier = queryText(connection, "SELECT value FROM Z_METADATA WHERE key = 'identifier'");
    if (!identifier)
        return fail(identifier.error());
    auto model = queryText(connection, "SELECT value FROM Z_METADATA WHERE key = 'model'");
    if (!model)
        return fail(model.error());
    return !identifier->isEmpty() && *model == QString::fromLatin1(m_model->versionHash());
}

Result<bool> PersistentStoreCoordinator::isCurrent(SqliteConnection& connection) const {
    // One picture of the file for every question.
    auto transaction = SqliteTransaction::begin(connection, SqliteTransaction::Kind::read);
    if (!transaction)
        return fail(transaction.error());
    auto schema = schemaIsCurrent(connection);
    if (!schema || !*schema)
        return schema;
    for (const auto& step : m_steps) {
        auto needed = step->isNeeded(connection);
        if (!needed)
            return fail(
                Error(needed.error().is(StoreError::damaged) ? StoreError::damaged : StoreError::openFailed,
                      QStringLiteral("%1: %2").arg(step->name(), needed.error().message())));
        if (*needed)
            return false;
    }
    return true;
}

VoidResult PersistentStoreCoordinator::upgrade(const StoreDescription& description) {
    auto connection = SqliteConnection::open(description.url, SqliteConnection::Creation::existingOnly);
    if (!connection)
        return fail(connection.error());
    // Several programs may open the file at once: the write lock makes the change happen once, and whoever
    // comes second finds the file current.
    auto transaction = SqliteTransaction::begin(**connection, SqliteTransaction::Kind::write);
    if (!transaction)
        return fail(transaction.error());
    const auto failed = [](const Error& error) {
        if (error.is(StoreError::damaged) || error.is(StoreError::busy))
            return fail(error);
        return fail(Error(StoreError::openFailed, error.message()));
    };
    auto schema = schemaIsCurrent(**connection);
    if (!schema)
        return failed(schema.error());
    if (!*schema)
        if (auto created = createSchema(**connection); !created)
            return failed(created.error());
    for (const auto& step : m_steps) {
        auto needed = step->isNeeded(**connection);
        if (!needed)
            return failed(Error(StoreError::openFailed,
                                QStringLiteral("%1: %2").arg(step->name(), needed.error().message())));
        if (!*needed)
            continue;
        if (auto applied = step->apply(**connection); !applied)
            return failed(
                Error(applied.error().is(StoreError::damaged) ? StoreError::damaged : StoreError::openFailed,
                      QStringLiteral("%1: %2").arg(step->name(), applied.error().message())));
    }
    if (auto committed = transaction->commit(); !committed)
        return failed(committed.error());
    return {};
}

VoidResult PersistentStoreCoordinator::createSchema(SqliteConnection& connection) {
    QByteArray tables;
    QByteArray indexes;
    for (const SchemaObject& object : schemaObjects(*m_model))
        (object.sql.startsWith("CREATE TABLE") ? tables : indexes) += object.sql;
    if (auto created = connection.exec(tables); !created)
        return fail(created.error());
    // Columns the file lacks (an older model) are added; nothing is ever dropped.
    for (int e = 0; e < m_model->entityCount(); ++e) {
        auto added = missingColumns(connection, m_model->entity(e));
        if (!added)
            return fail(added.error());
        if (!added->isEmpty())
            if (auto altered = connection.exec(*added); !altered)
                return fail(altered.error());
    }
    if (auto created = connection.exec(indexes); !created)
        return fail(created.error());

    auto insert =
        connection.prepare("INSERT OR IGNORE INTO Z_METADATA (key, value) VALUES ('identifier', ?)");
    if (!insert)
        return fail(insert.error());
    insert->bind(1, makeUuidString());
    if (auto inserted = insert->run(); !inserted)
        return fail(inserted.error());
    *insert = SqliteStatement();
    auto version = connection.prepare("INSERT OR REPLACE INTO Z_METADATA (key, value) VALUES ('model', ?)");
    if (!version)
        return fail(version.error());
    version->bind(1, QString::fromLatin1(m_model->versionHash()));
    if (auto stored = version->run(); !stored)
        return fail(stored.error());
    *version = SqliteStatement();
    // The header marks: whose file this is and which model version wrote it.
    return connection.exec("PRAGMA application_id = " + QByteArray::number(m_description.applicationId) +
                           "; PRAGMA user_version = " + QByteArray::number(m_model->version()) + ";");
}

Result<std::unique_ptr<SqliteConnection>> PersistentStoreCoordinator::openConnection() const {
    if (!m_loaded)
        return fail(Error(StoreError::noStore, QStringLiteral("the coordinator has no store")));
    return openConnectionNow(!m_description.readOnly);
}

Result<std::unique_ptr<SqliteConnection>> PersistentStoreCoordinator::openConnectionNow(bool writing) const {
    if (!writing)
        return SqliteConnection::openReadOnly(m_description.url);
    // Only on the store's own file: not on one that took its place, nor where it no longer is.
    if (auto lost = StoreWriteGate::lossOf(m_description.url))
        return fail(*lost);
    auto connection = SqliteConnection::open(m_description.url, SqliteConnection::Creation::existingOnly);
    if (!connection)
        return connection;
    if (auto lost = StoreWriteGate::lossOf(m_description.url, connection->get()))
        return fail(*lost);
    return connection;
}

VoidResult PersistentStoreCoordinator::addDerivedColumns(std::shared_ptr<const DerivedColumns> columns) {
    const EntityDescription* entity = m_model->entity(columns->entityName());
    if (!entity)
        return fail(Error(StoreError::unknownEntity,
                          QStringLiteral("no entity named %1").arg(columns->entityName())));
    if (!m_loaded)
        return fail(Error(StoreError::noStore, QStringLiteral("the coordinator has no store")));
    // Looked at first: a store that has the columns is not written (nor locked) for them.
    auto reader = SqliteConnection::openReadOnly(m_description.url);
    if (!reader)
        return fail(reader.error());
    auto installed = DerivedColumnsState::isInstalled(**reader, *entity, *columns);
    reader->reset();
    if (!installed)
        return fail(installed.error());
    if (!*installed) {
        auto connection = openConnectionNow(true);
        if (!connection)
            return fail(connection.error());
        if (auto made = DerivedColumnsState::install(**connection, *entity, *columns); !made)
            return made;
        // The indexes the set just added get their statistics with it. Indexes that lack them otherwise get
        // them with the planner's other statistics (refreshPlannerStatistics), never at the open of a store
        // that is up to date: that writes nothing.
        if (!m_description.readOnly)
            DerivedColumnsState::analyseNewIndexes(**connection, *entity);
    }
    m_derived.push_back(std::move(columns));
    return {};
}

void PersistentStoreCoordinator::stopNotifications(bool waitForNotice) {
    std::shared_ptr<StoreChangeMonitor> monitor;
    {
        std::lock_guard lock(m_monitorMutex);
        monitor = std::move(m_monitor);
    }
    if (monitor && waitForNotice)
        monitor->removeCoordinatorAndWait(this);
    else if (monitor)
        monitor->removeCoordinator(this);
}

void PersistentStoreCoordinator::didCommit() const {
    std::lock_guard lock(m_monitorMutex);
    if (m_monitor)
        m_monitor->wake();
}

} // namespace platform
