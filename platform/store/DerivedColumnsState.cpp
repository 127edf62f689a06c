/*
 * Keeps a record in the store of whether a set's derived values can be relied on: its version, the
 * newest history token they account for, a filled flag and a schema mark, as text in Z_METADATA,
 * with single records to be redone in Z_DERIVEDSTALE. The install step must come first, since it
 * makes the columns and that table. A fill then starts by noting the newest token, saves that
 * write the values move the token on one by one, and the fill only ends well if no token was
 * skipped. Apart from the install and its check, the functions open no transaction, so their steps
 * hold together only within the caller's.
 */
#include "platform/store/DerivedColumnsState.h"

#include "platform/store/EntityDescription.h"
#include "platform/store/SqliteConnection.h"
#include "platform/store/SqliteTransaction.h"

#include <QCryptographicHash>
#include <QSet>

namespace platform {

namespace {

// A set named "search" keeps its version under "search.version", so sets with different names
// don't touch each other's state.
QString key(const DerivedColumns& columns, const char* part) {
    return columns.name() + QLatin1Char('.') + QLatin1String(part);
}

// Answers no value both for a key without a row and for a row holding NULL, while a failed read
// stays an error. Callers can so tell a store that never had the set from one that could not be
// read.
Result<std::optional<QString>> metadata(SqliteConnection& connection, const QString& key) {
    auto statement = connection.prepare("SELECT value FROM Z_METADATA WHERE key = ?");
    if (!statement)
        return fail(statement.error());
    statement->bind(1, key);
    auto row = statement->step();
    if (!row)
        return fail(row.error());
    if (!*row || statement->isNull(0))
        return std::optional<QString>();
    return std::optional<QString>(statement->text(0));
}

VoidResult setMetadata(SqliteConnection& connection, const QString& key, const QString& value) {
    auto statement = connection.prepare("INSERT OR REPLACE INTO Z_METADATA (key, value) VALUES (?, ?)");
    if (!statement)
        return fail(statement.error());
    statement->bind(1, key);
    statement->bind(2, value);
    return statement->run();
}

// An empty history answers 0 instead of NULL, so a new store has a token to compare with as well.
Result<qint64> newestToken(SqliteConnection& connection) {
    auto statement = connection.prepare("SELECT coalesce(max(token), 0) FROM Z_HISTORY");
    if (!statement)
        return fail(statement.error());
    auto row = statement->step();
    if (!row)
        return fail(row.error());
    return *row ? statement->int64(0) : 0;
}

// Writes three rows one after the other, so a failure at the second leaves the first written
// unless the caller's transaction is undone. The schema mark isn't part of this state and stays as
// it is.
VoidResult setState(SqliteConnection& connection, const DerivedColumns& columns, bool filled, qint64 token) {
    if (auto set = setMetadata(connection, key(columns, "version"), QString::number(columns.version())); !set)
        return set;
    if (auto set = setMetadata(connection, key(columns, "token"), QString::number(token)); !set)
        return set;
    return setMetadata(connection, key(columns, "filled"),
                       filled ? QStringLiteral("1") : QStringLiteral("0"));
}

// Gathers the statistics of the entity's indexes that have none while its table has them.
VoidResult analyseIndexesWithoutStatistics(SqliteConnection& connection, const EntityDescription& entity) {
    // Holds at first all the table's indexes made by CREATE INDEX, with or without statistics; the
    // last loop picks out those without. Indexes SQLite makes itself for UNIQUE or PRIMARY KEY
    // have no sql and are left out. The list is also empty when sqlite_stat1 doesn't exist, and
    // that table must not be named in a query then, as preparing it would fail.
    QStringList missing;
    {
        auto names = connection.prepare("SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = "
                                        "? AND sql IS NOT NULL AND EXISTS "
                                        "(SELECT 1 FROM sqlite_master WHERE name = 'sqlite_stat1')");
        if (!names)
            return fail(names.error());
        names->bind(1, entity.name());
        for (;;) {
            auto row = names->step();
            if (!row)
                return fail(row.error());
            if (!*row)
                break;
            missing.append(names->text(0));
        }
    }
    if (missing.isEmpty())
        return {};
    // sqlite_stat1 exists (checked above), so it can be read now.
    QSet<QString> analysed;
    // Set by any row for the table, even one whose idx is NULL, as SQLite writes for a table
    // without indexes.
    bool tableAnalysed = false;
    {
        auto stats = connection.prepare("SELECT idx FROM sqlite_stat1 WHERE tbl = ?");
        if (!stats)
            return fail(stats.error());
        stats->bind(1, entity.name());
        for (;;) {
            auto row = stats->step();
            if (!row)
                return fail(row.error());
            if (!*row)
                break;
            tableAnalysed = true;
            analysed.insert(stats->text(0));
        }
    }
    // With no statistics for the table at all, no index stands out against another, so nothing is
    // gathered.
    if (!tableAnalysed)
        return {};
    // With indexes A and B and a statistics row for A only, just B is analysed; the rows of A stay
    // as they were.
    for (const QString& index : missing)
        if (!analysed.contains(index))
            if (auto done = connection.exec("ANALYZE " + EntityDescription::quoted(index)); !done)
                return done;
    return {};
}

// What the set's schema makes and the file's schema objects once it has run, so that a store that ran it is
// known without running it again; a program of another version that changed the file's schema (added a
// trigger, say) changes the mark, and the schema runs again.
Result<QString> schemaMark(SqliteConnection& connection, const DerivedColumns& columns) {
    // The mark covers the whole file's schema, not only this set's objects: a table or index added
    // anywhere changes it, and the set's schema then runs again. That is harmless because each of
    // its statements leaves existing objects alone.
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const DerivedColumns::Column& column : columns.columns())
        hash.addData(QByteArray(column.name + ' ' + column.type + ';'));
    hash.addData(columns.schema());
    // SQLite's own objects are left out, so that an ANALYZE creating sqlite_stat1 doesn't change
    // the mark. The backslash makes the underscore a plain character instead of a wildcard. The
    // order is fixed because the hash depends on it.
    auto objects =
        connection.prepare("SELECT type, name, tbl_name, sql FROM sqlite_master WHERE name NOT LIKE "
                           "'sqlite\\_%' ESCAPE '\\' ORDER BY type, name");
    if (!objects)
        return fail(objects.error());
    for (;;) {
        auto row = objects->step();
        if (!row)
            return fail(row.error());
        if (!*row)
            break;
        // Each value gets an end of its own, so that "ab" followed by "c" hashes differently from
        // "a" followed by "bc".
        for (int column = 0; column < 4; ++column) {
            hash.addData(objects->textView(column));
            hash.addData(QByteArrayView("", 1)); // ends the value
        }
    }
    return QString::fromLatin1(hash.result().toHex());
}

// Only reads, so it can run under a read transaction as well as inside the install. The columns,
// the stale table, the schema mark and the version must all be as this program expects; whether
// the values are filled plays no part.
Result<bool> derivedSetInstalled(SqliteConnection& connection, const EntityDescription& entity,
                                 const DerivedColumns& columns) {
    auto columnNames = connection.columnNames(entity.tableName());
    if (!columnNames)
        return fail(columnNames.error());
    for (const DerivedColumns::Column& column : columns.columns())
        if (!columnNames->contains(QString::fromLatin1(column.name)))
            return false;
    auto stale = connection.prepare("SELECT count(*) FROM sqlite_master WHERE name = 'Z_DERIVEDSTALE'");
    if (!stale)
        return fail(stale.error());
    auto row = stale->step();
    if (!row)
        return fail(row.error());
    if (!*row || stale->int64(0) == 0)
        return false;
    *stale = SqliteStatement();
    auto schema = metadata(connection, key(columns, "schema"));
    if (!schema)
        return fail(schema.error());
    auto mark = schemaMark(connection, columns);
    if (!mark)
        return fail(mark.error());
    auto version = metadata(connection, key(columns, "version"));
    if (!version)
        return fail(version.error());
    return *schema && **schema == *mark && *version && **version == QString::number(columns.version());
}

} // namespace

VoidResult DerivedColumnsState::analyseNewIndexes(SqliteConnection& connection,
                                                  const EntityDescription& entity) {
    return analyseIndexesWithoutStatistics(connection, entity);
}

Result<bool> DerivedColumnsState::isInstalled(SqliteConnection& connection, const EntityDescription& entity,
                                              const DerivedColumns& columns) {
    // One read transaction around the several queries lets them all see the same state of the
    // store, even while another connection installs the set.
    auto transaction = SqliteTransaction::begin(connection, SqliteTransaction::Kind::read);
    if (!transaction)
        return fail(transaction.error());
    return derivedSetInstalled(connection, entity, columns);
}

VoidResult DerivedColumnsState::install(SqliteConnection& connection, const EntityDescription& entity,
                                        const DerivedColumns& columns) {
    auto transaction = SqliteTransaction::begin(connection, SqliteTransaction::Kind::write);
    if (!transaction)
        return fail(transaction.error());
    // Another program may have installed the set while this one waited for the lock.
    auto done = derivedSetInstalled(connection, entity, columns);
    if (!done)
        return fail(done.error());
    // Nothing was changed up to here, so this commit just ends the transaction.
    if (*done)
        return transaction->commit();
    auto columnNames = connection.columnNames(entity.tableName());
    if (!columnNames)
        return fail(columnNames.error());
    const QSet<QString>& existing = *columnNames;
    QByteArray added;
    // SQLite has no IF NOT EXISTS for ADD COLUMN and fails on a duplicate name, so only the absent
    // columns are added. They must exist before the schema runs, since its indexes and triggers
    // may name them.
    for (const DerivedColumns::Column& column : columns.columns())
        if (!existing.contains(QString::fromLatin1(column.name)))
            added +=
                "ALTER TABLE " + entity.tableName() + " ADD COLUMN " + column.name + " " + column.type + ";";
    if (!added.isEmpty())
        if (auto altered = connection.exec(added); !altered)
            return altered;
    if (auto made = connection.exec(columns.schema()); !made)
        return made;
    // The planner takes an index without statistics beside ones with statistics for a very selective one, and
    // would read through it what an older index covers: the indexes the schema added get theirs at once.
    if (auto made =
            connection.exec("CREATE TABLE IF NOT EXISTS Z_DERIVEDSTALE (name TEXT NOT NULL, entity TEXT "
                            "NOT NULL, key INTEGER NOT NULL, PRIMARY KEY (name, entity, key)) WITHOUT ROWID");
        !made)
        return made;

    auto version = metadata(connection, key(columns, "version"));
    if (!version)
        return fail(version.error());
    // Only a first install or another version resets the state. If just the schema mark differed,
    // the values are still made the same way, so the token and the filled flag are kept and no new
    // fill is needed.
    if (!*version || **version != QString::number(columns.version())) {
        auto token = newestToken(connection);
        if (!token)
            return fail(token.error());
        auto rows = connection.prepare("SELECT EXISTS (SELECT 1 FROM " + entity.tableName() + ")");
        if (!rows)
            return fail(rows.error());
        auto row = rows->step();
        if (!row)
            return fail(row.error());
        // A table without records has nothing to fill, so the set counts as filled at once; with
        // even one record it waits for a fill.
        const bool empty = !*row || rows->int64(0) == 0;
        *rows = SqliteStatement();
        if (auto set = setState(connection, columns, empty, *token); !set)
            return set;
    }
    // Taken last, after the columns, the schema and Z_DERIVEDSTALE are in place. A mark taken
    // earlier would not match the one computed at the next opening, and the install would run
    // every time.
    auto mark = schemaMark(connection, columns);
    if (!mark)
        return fail(mark.error());
    if (auto marked = setMetadata(connection, key(columns, "schema"), *mark); !marked)
        return marked;
    return transaction->commit();
}

namespace {

// True only if the flag is 1, the version is this program's and the kept token equals the newest
// in the history. With 41 kept, a history ending at 41 passes; once another program has written 42
// it fails, though the flag still says 1. The token is stored as text, hence the cast before it is
// compared with a number.
Result<bool> filled(SqliteConnection& connection, const DerivedColumns& columns, bool withoutStale) {
    // Both texts take five parameters, so the same binds serve either one; the second uses the
    // fifth without looking at the stale records.
    auto statement = connection.prepare(
        withoutStale
            ? QByteArray(
                  "SELECT (SELECT value FROM Z_METADATA WHERE key = ?) = '1' AND (SELECT value FROM "
                  "Z_METADATA WHERE key = ?) = ? AND CAST((SELECT value FROM Z_METADATA WHERE key = ?) AS "
                  "INTEGER) = (SELECT coalesce(max(token), 0) FROM Z_HISTORY) AND NOT EXISTS (SELECT 1 "
                  "FROM Z_DERIVEDSTALE WHERE name = ?)")
            : QByteArray(
                  "SELECT (SELECT value FROM Z_METADATA WHERE key = ?) = '1' AND (SELECT value FROM "
                  "Z_METADATA WHERE key = ?) = ? AND CAST((SELECT value FROM Z_METADATA WHERE key = ?) AS "
                  "INTEGER) = (SELECT coalesce(max(token), 0) FROM Z_HISTORY) AND ? IS NOT NULL"));
    if (!statement)
        return fail(statement.error());
    statement->bind(1, key(columns, "filled"));
    statement->bind(2, key(columns, "version"));
    statement->bind(3, QString::number(columns.version()));
    statement->bind(4, key(columns, "token"));
    statement->bind(5, columns.name());
    auto row = statement->step();
    if (!row)
        return fail(row.error());
    // A missing metadata row can make the whole expression NULL, which counts as not filled rather
    // than as an error.
    return *row && !statement->isNull(0) && statement->int64(0) == 1;
}

} // namespace

// Stricter than isFilled: a single record waiting in Z_DERIVEDSTALE is enough for false.
Result<bool> DerivedColumnsState::isCurrent(SqliteConnection& connection, const DerivedColumns& columns) {
    return filled(connection, columns, true);
}

Result<bool> DerivedColumnsState::isFilled(SqliteConnection& connection, const DerivedColumns& columns) {
    return filled(connection, columns, false);
}

// Marking a record twice keeps one row, as name, entity and key together are the primary key.
VoidResult DerivedColumnsState::markStale(SqliteConnection& connection, const DerivedColumns& columns,
                                          const StaleRecord& record) {
    auto statement =
        connection.prepare("INSERT OR IGNORE INTO Z_DERIVEDSTALE (name, entity, key) VALUES (?, ?, ?)");
    if (!statement)
        return fail(statement.error());
    statement->bind(1, columns.name());
    statement->bind(2, record.entity);
    statement->bind(3, record.key);
    return statement->run();
}

// Leaves the records in the table and promises no order, so a second call may answer the same ones
// until clearStale removes them. An empty result means none are waiting, given a limit above zero.
Result<std::vector<DerivedColumnsState::StaleRecord>>
DerivedColumnsState::staleRecords(SqliteConnection& connection, const DerivedColumns& columns, int limit) {
    auto statement = connection.prepare("SELECT entity, key FROM Z_DERIVEDSTALE WHERE name = ? LIMIT ?");
    if (!statement)
        return fail(statement.error());
    statement->bind(1, columns.name());
    statement->bind(2, qint64(limit));
    std::vector<StaleRecord> records;
    for (;;) {
        auto row = statement->step();
        if (!row)
            return fail(row.error());
        if (!*row)
            return records;
        records.push_back(StaleRecord{statement->text(0), statement->int64(1)});
    }
}

// Removes just the records given, so marks beyond the batch that was read stay. A record no longer
// marked is no error. The first failure ends the loop with the earlier deletions done.
VoidResult DerivedColumnsState::clearStale(SqliteConnection& connection, const DerivedColumns& columns,
                                           const std::vector<StaleRecord>& records) {
    for (const StaleRecord& record : records) {
        auto statement =
            connection.prepare("DELETE FROM Z_DERIVEDSTALE WHERE name = ? AND entity = ? AND key = ?");
        if (!statement)
            return fail(statement.error());
        statement->bind(1, columns.name());
        statement->bind(2, record.entity);
        statement->bind(3, record.key);
        if (auto ran = statement->run(); !ran)
            return ran;
    }
    return {};
}

// Moves the kept token on by exactly one step, and only for the same version. With 41 kept, a save
// with token 42 makes it 42. If another program wrote 42 without the values, the save with 43
// looks for 42, finds 41 and changes nothing, so the gap stays visible until a new fill. Matching
// no row still counts as success.
VoidResult DerivedColumnsState::didKeep(SqliteConnection& connection, const DerivedColumns& columns,
                                        qint64 token) {
    auto statement = connection.prepare(
        "UPDATE Z_METADATA SET value = ? WHERE key = ? AND value = ? AND (SELECT value FROM Z_METADATA WHERE "
        "key = ?) = ?");
    if (!statement)
        return fail(statement.error());
    statement->bind(1, QString::number(token));
    statement->bind(2, key(columns, "token"));
    statement->bind(3, QString::number(token - 1));
    statement->bind(4, key(columns, "version"));
    statement->bind(5, QString::number(columns.version()));
    return statement->run();
}

// Leaves token and version alone, so later saves may go on moving the token, but the set isn't
// filled again until a fill has finished.
VoidResult DerivedColumnsState::didNotKeep(SqliteConnection& connection, const DerivedColumns& columns) {
    return setMetadata(connection, key(columns, "filled"), QStringLiteral("0"));
}

// Notes the token at which the fill starts and takes back the filled flag, so that a fill broken
// off halfway is never taken for a complete one.
VoidResult DerivedColumnsState::beginFill(SqliteConnection& connection, const DerivedColumns& columns) {
    auto token = newestToken(connection);
    if (!token)
        return fail(token.error());
    // The fill makes every record's values anew.
    auto cleared = connection.prepare("DELETE FROM Z_DERIVEDSTALE WHERE name = ?");
    if (!cleared)
        return fail(cleared.error());
    cleared->bind(1, columns.name());
    if (auto ran = cleared->run(); !ran)
        return ran;
    *cleared = SqliteStatement();
    return setState(connection, columns, false, *token);
}

Result<bool> DerivedColumnsState::finishFill(SqliteConnection& connection, const DerivedColumns& columns) {
    auto token = newestToken(connection);
    if (!token)
        return fail(token.error());
    auto kept = metadata(connection, key(columns, "token"));
    if (!kept)
        return fail(kept.error());
    auto version = metadata(connection, key(columns, "version"));
    if (!version)
        return fail(version.error());
    // Begun at token 10, a fill during which a save kept the values of 11 finds 11 on both sides
    // and ends well. Had a program without the set written 11, the kept token would still be 10:
    // the answer is false, the flag isn't set, and the fill has to begin again. The same goes for
    // a version changed meanwhile.
    if (!*kept || **kept != QString::number(*token) || !*version ||
        **version != QString::number(columns.version()))
        return false;
    // Records marked stale during the fill are not looked at here, so isFilled may answer true
    // while isCurrent still answers false.
    if (auto set = setMetadata(connection, key(columns, "filled"), QStringLiteral("1")); !set)
        return fail(set.error());
    return true;
}

} // namespace platform
