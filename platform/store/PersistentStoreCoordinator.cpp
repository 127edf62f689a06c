#include "platform/store/PersistentStoreCoordinator.h"

#include "platform/core/Uuid.h"
#include "platform/store/DerivedColumnsState.h"
#include "platform/store/SqliteConnection.h"
#include "platform/store/SqliteTransaction.h"
#include "platform/store/StoreChangeMonitor.h"
#include "platform/store/StoreError.h"

#include <QFileInfo>
#include <QSet>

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

// The query planner picks between an index and a scan by its statistics; without them it takes every
// equality on an indexed column for a selective one, and reads most of a large table through the index
// and a sort. A table's statistics are gathered again when it has grown or shrunk by a quarter since
// they were taken. Failing here only leaves queries slower, so errors are ignored.
void refreshPlannerStatistics(SqliteConnection& connection, const ObjectModel& model) {
    const bool haveStatistics =
        singleInteger(connection, "SELECT count(*) FROM sqlite_master WHERE name = 'sqlite_stat1'", {}, 0) > 0;
    for (int e = 0; e < model.entityCount(); ++e) {
        const EntityDescription& entity = model.entity(e);
        const qint64 rows = singleInteger(connection, "SELECT count(*) FROM " + entity.tableName(), {}, 0);
        if (rows < statisticsThreshold)
            continue;
        // The first number of a statistics row is the table's row count when it was taken.
        const qint64 counted =
            haveStatistics
                ? singleInteger(connection, "SELECT CAST(stat AS INTEGER) FROM sqlite_stat1 WHERE tbl = ? LIMIT 1",
                                entity.name(), 0)
                : 0;
        if (counted > 0 && rows * 4 <= counted * 5 && rows * 5 >= counted * 4)
            continue;
        connection.exec("ANALYZE " + entity.tableName());
    }
}

// The one integer a query gives.
Result<qint64> integerOf(SqliteConnection& connection, const QByteArray& sql) {
    auto statement = connection.prepare(sql);
    if (!statement)
        return fail(statement.error());
    auto row = statement->step();
    if (!row)
        return fail(row.error());
    return *row ? statement->int64(0) : 0;
}

} // namespace

PersistentStoreCoordinator::PersistentStoreCoordinator(std::shared_ptr<const ObjectModel> model)
    : m_model(std::move(model)) {}

PersistentStoreCoordinator::~PersistentStoreCoordinator() {
    if (m_monitor)
        m_monitor->removeCoordinator(this);
}

VoidResult PersistentStoreCoordinator::addPersistentStore(const StoreDescription& description) {
    if (m_loaded)
        return fail(Error(StoreError::openFailed, QStringLiteral("the coordinator already has a store")));
    m_description = description;
    if (auto checked = checkStoreFile(description); !checked)
        return checked;
    auto connection = SqliteConnection::open(description.url);
    if (!connection)
        return fail(connection.error());
    auto created = createSchema(**connection);
    if (!created)
        return fail(Error(StoreError::openFailed, created.error().message()));
    refreshPlannerStatistics(**connection, *m_model);
    auto identifier = (*connection)->prepare("SELECT value FROM Z_METADATA WHERE key = 'identifier'");
    if (!identifier)
        return fail(identifier.error());
    auto row = identifier->step();
    if (!row)
        return fail(row.error());
    m_identifier = *row ? identifier->text(0) : QString();
    m_loaded = true;
    if (description.remoteChangeNotifications) {
        m_monitor = StoreChangeMonitor::forStore(QFileInfo(description.url).absoluteFilePath());
        m_monitor->addCoordinator(weak_from_this(), this);
    }
    return {};
}

VoidResult PersistentStoreCoordinator::checkStoreFile(const StoreDescription& description) const {
    // A missing or empty file becomes a new store.
    const QFileInfo info(description.url);
    if (!info.exists())
        return {};
    if (!info.isFile())
        return fail(Error(StoreError::openFailed, QStringLiteral("the store's path is not a file")));
    if (info.size() == 0)
        return {};

    // Read only, so that a file that is refused stays exactly as it was.
    auto connection = SqliteConnection::openReadOnly(description.url);
    if (!connection)
        return fail(Error(StoreError::openFailed, connection.error().message()));
    const auto unreadable = [](const Error& error) {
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
    return {};
}

VoidResult PersistentStoreCoordinator::createSchema(SqliteConnection& connection) {
    // Several processes may open a new store at once: the write lock makes the creation happen once.
    auto transaction = SqliteTransaction::begin(connection, SqliteTransaction::Kind::write);
    if (!transaction)
        return fail(transaction.error());
    QByteArray sql =
        "CREATE TABLE IF NOT EXISTS Z_METADATA (key TEXT PRIMARY KEY, value TEXT);"
        "CREATE TABLE IF NOT EXISTS Z_HISTORY (token INTEGER PRIMARY KEY AUTOINCREMENT, author TEXT, "
        "timestamp INTEGER, changes BLOB);";
    for (int e = 0; e < m_model->entityCount(); ++e) {
        const EntityDescription& entity = m_model->entity(e);
        QByteArray columns = "Z_PK INTEGER PRIMARY KEY AUTOINCREMENT";
        for (const auto& attribute : entity.attributes())
            columns += ", " + EntityDescription::quoted(attribute.name) + " " + columnType(attribute.type);
        for (int relationship : entity.foreignKeys())
            columns += ", " + EntityDescription::quoted(entity.relationship(relationship).name) + " INTEGER";
        sql += "CREATE TABLE IF NOT EXISTS " + entity.tableName() + " (" + columns + ");";
    }
    if (auto created = connection.exec(sql); !created)
        return fail(created.error());

    // Columns the file lacks (an older model) are added; nothing is ever dropped.
    for (int e = 0; e < m_model->entityCount(); ++e) {
        const EntityDescription& entity = m_model->entity(e);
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
        if (!added.isEmpty())
            if (auto altered = connection.exec(added); !altered)
                return fail(altered.error());
    }

    QByteArray indexes;
    for (int e = 0; e < m_model->entityCount(); ++e) {
        const EntityDescription& entity = m_model->entity(e);
        for (const auto& index : entity.indexes()) {
            QByteArray columns;
            for (const QString& key : index.keys)
                columns += (columns.isEmpty() ? "" : ", ") + EntityDescription::quoted(key);
            indexes += "CREATE INDEX IF NOT EXISTS " + indexName(entity.name(), index.keys) + " ON " +
                       entity.tableName() + " (" + columns + ");";
        }
        for (int relationshipIndex : entity.foreignKeys()) {
            const QString name = entity.relationship(relationshipIndex).name;
            indexes += "CREATE INDEX IF NOT EXISTS " + indexName(entity.name(), {name}) + " ON " +
                       entity.tableName() + " (" + EntityDescription::quoted(name) + ");";
        }
        for (const auto& relationship : entity.relationships()) {
            if (relationship.storage != RelationshipDescription::Storage::joinTable ||
                !relationship.joinSource)
                continue;
            QByteArray plainName = relationship.joinTable.mid(1, relationship.joinTable.size() - 2);
            indexes += "CREATE TABLE IF NOT EXISTS " + relationship.joinTable +
                       " (src INTEGER NOT NULL, dst INTEGER NOT NULL, PRIMARY KEY (src, dst)) WITHOUT ROWID;";
            indexes += "CREATE INDEX IF NOT EXISTS \"" + plainName + "_dst\" ON " + relationship.joinTable +
                       " (dst, src);";
        }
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
    if (auto marked =
            connection.exec("PRAGMA application_id = " + QByteArray::number(m_description.applicationId) +
                            "; PRAGMA user_version = " + QByteArray::number(m_model->version()) + ";");
        !marked)
        return fail(marked.error());
    return transaction->commit();
}

Result<std::unique_ptr<SqliteConnection>> PersistentStoreCoordinator::openConnection() const {
    if (!m_loaded)
        return fail(Error(StoreError::noStore, QStringLiteral("the coordinator has no store")));
    return SqliteConnection::open(m_description.url);
}

VoidResult PersistentStoreCoordinator::addDerivedColumns(std::shared_ptr<const DerivedColumns> columns) {
    const EntityDescription* entity = m_model->entity(columns->entityName());
    if (!entity)
        return fail(
            Error(StoreError::unknownEntity, QStringLiteral("no entity named %1").arg(columns->entityName())));
    auto connection = openConnection();
    if (!connection)
        return fail(connection.error());
    if (auto installed = DerivedColumnsState::install(**connection, *entity, *columns); !installed)
        return installed;
    m_derived.push_back(std::move(columns));
    return {};
}

void PersistentStoreCoordinator::stopNotifications() {
    if (m_monitor)
        m_monitor->removeCoordinatorAndWait(this);
}

void PersistentStoreCoordinator::didCommit() const {
    if (m_monitor)
        m_monitor->wake();
}

} // namespace platform
