#include "kit/persistence/BookDuplicatesStep.h"

#include "kit/persistence/BookIndex.h"
#include "kit/persistence/CDBook.h"
#include "platform/store/ContextChangeWriter.h"
#include "platform/store/DerivedColumnsState.h"
#include "platform/store/EntityDescription.h"
#include "platform/store/ObjectModel.h"
#include "platform/store/PersistentHistory.h"
#include "platform/store/SqliteConnection.h"

#include <map>
#include <optional>
#include <set>
#include <vector>

namespace shelvara {

using platform::EntityDescription;
using platform::RelationshipDescription;

namespace {

const EntityDescription& bookEntity(const platform::ObjectModel& model) {
    return *model.entity(CDBook::entityName);
}

// The keys of the rows one statement gives, from its first column.
platform::Result<std::vector<qint64>> keys(platform::SqliteConnection& connection, const QByteArray& sql,
                                           std::optional<qint64> bound = std::nullopt) {
    auto statement = connection.prepare(sql);
    if (!statement)
        return platform::fail(statement.error());
    if (bound)
        statement->bind(1, *bound);
    std::vector<qint64> found;
    for (;;) {
        auto row = statement->step();
        if (!row)
            return platform::fail(row.error());
        if (!*row)
            return found;
        found.push_back(statement->int64(0));
    }
}

platform::VoidResult run(platform::SqliteConnection& connection, const QByteArray& sql, qint64 key) {
    auto statement = connection.prepare(sql);
    if (!statement)
        return platform::fail(statement.error());
    statement->bind(1, key);
    return statement->run();
}

// Once no id is shared, the list of shared ids (when the store keeps one) is known without reading the books:
// it names at most the empty id, which books without an id count as, and holds for every book stored.
platform::VoidResult relist(platform::SqliteConnection& connection) {
    auto kept = keys(connection, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = '" +
                                     QByteArray(BookIndex::sameIdTable) + "'");
    if (!kept)
        return platform::fail(kept.error());
    if (kept->empty())
        return {};
    const QByteArray list(BookIndex::sameIdTable);
    return connection.exec(
        "DELETE FROM " + list + "; INSERT INTO " + list +
        " SELECT '' WHERE (SELECT count(*) FROM (SELECT 1 FROM \"CDBook\" WHERE \"id\" IS NULL "
        "OR \"id\" = '' LIMIT 2)) = 2; INSERT OR REPLACE INTO Z_METADATA (key, value) SELECT '" +
        BookIndex::sameIdListedThrough + "', coalesce(max(Z_PK), 0) FROM \"CDBook\";");
}

} // namespace

BookDuplicatesStep::BookDuplicatesStep(std::shared_ptr<const platform::ObjectModel> model)
    : m_model(std::move(model)) {}

QString BookDuplicatesStep::name() const {
    return QStringLiteral("books sharing an id");
}

platform::Result<bool> BookDuplicatesStep::isNeeded(platform::SqliteConnection& connection) const {
    const EntityDescription& book = bookEntity(*m_model);
    const QByteArray table = book.tableName();
    const QByteArray id = EntityDescription::quoted(u"id"_qs);
    auto listed =
        keys(connection, "SELECT " + BookIndex::sameIdMark() +
                             " FROM sqlite_master WHERE type = 'table' AND name = '" +
                             BookIndex::sameIdTable + "' AND " + BookIndex::sameIdMark() + " IS NOT NULL");
    if (!listed)
        return platform::fail(listed.error());
    if (listed->empty()) {
        // No list of shared ids kept (a store from before it): every id is looked at.
        auto shared = keys(connection, "SELECT 1 FROM " + table + " WHERE " + id + " IS NOT NULL GROUP BY " +
                                           id + " HAVING count(*) > 1 LIMIT 1");
        if (!shared)
            return platform::fail(shared.error());
        return !shared->empty();
    }
    // An id the list names; an empty id two books have (the list names books without an id under it too);
    // or a book stored after the list's mark whose id another book has. Each is looked up by the index of
    // ids: no book is read otherwise.
    auto shared = keys(connection,
                       "SELECT 1 WHERE EXISTS (SELECT 1 FROM " + QByteArray(BookIndex::sameIdTable) +
                           " WHERE id <> '') OR EXISTS (SELECT 1 FROM " + table + " WHERE " + id +
                           " = '' AND Z_PK <> (SELECT min(Z_PK) FROM " + table + " WHERE " + id +
                           " = '')) OR EXISTS (SELECT 1 FROM " + table + " b WHERE b.Z_PK > ? AND b." + id +
                           " IS NOT NULL AND EXISTS (SELECT 1 FROM " + table + " o WHERE o." + id + " = b." +
                           id + " AND o.Z_PK <> b.Z_PK))",
                       listed->front());
    if (!shared)
        return platform::fail(shared.error());
    return !shared->empty();
}

platform::VoidResult BookDuplicatesStep::apply(platform::SqliteConnection& connection) const {
    const EntityDescription& book = bookEntity(*m_model);
    const QByteArray table = book.tableName();
    const QByteArray id = EntityDescription::quoted(u"id"_qs);
    const QByteArray updated = EntityDescription::quoted(u"updatedAt"_qs);
    // Every copy that a later updated one (or, at an equal time, one stored later) of its id outranks; a copy
    // without a time is older than any with one.
    auto superseded =
        keys(connection, "SELECT b.Z_PK FROM " + table + " b WHERE b." + id +
                             " IS NOT NULL AND EXISTS (SELECT 1 FROM " + table + " o WHERE o." + id +
                             " = b." + id + " AND o.Z_PK <> b.Z_PK AND (o." + updated + " > b." + updated +
                             " OR (b." + updated + " IS NULL AND o." + updated + " IS NOT NULL) OR (o." +
                             updated + " IS b." + updated + " AND o.Z_PK > b.Z_PK)))");
    if (!superseded)
        return platform::fail(superseded.error());
    if (superseded->empty())
        return relist(connection); // the list named an id no longer shared
    // As a save deletes a record: its links go first, and the records they led to count as changed.
    std::map<int, std::set<qint64>> changed;
    for (const qint64 key : *superseded) {
        for (const RelationshipDescription& relationship : book.relationships()) {
            const EntityDescription& destination = m_model->entity(relationship.destination);
            const auto [select, clear] =
                platform::ContextChangeWriter::linkStatements(*m_model, book, relationship);
            auto linked = keys(connection, select, key);
            if (!linked)
                return platform::fail(linked.error());
            changed[destination.entityIndex()].insert(linked->begin(), linked->end());
            if (!clear.isEmpty())
                if (auto cleared = run(connection, clear, key); !cleared)
                    return cleared;
        }
        if (auto deleted = run(connection, "DELETE FROM " + table + " WHERE Z_PK = ?", key); !deleted)
            return deleted;
    }
    std::vector<platform::HistoryChange> history;
    history.push_back(
        platform::HistoryChange{CDBook::entityName, platform::HistoryChange::deleted, *superseded});
    for (const auto& [entity, entityKeys] : changed) {
        if (entityKeys.empty())
            continue;
        history.push_back(platform::HistoryChange{m_model->entity(entity).name(),
                                                  platform::HistoryChange::updated,
                                                  std::vector<qint64>(entityKeys.begin(), entityKeys.end())});
    }
    auto logged = platform::ContextChangeWriter::appendHistory(connection, name(), history);
    if (!logged)
        return platform::fail(logged.error());
    if (auto listed = relist(connection); !listed)
        return listed;
    // The book index of the deleted copies went with their rows and no other book's changed: an index that
    // was current stays so (the lists keep reading it) instead of waiting for a writer to catch up.
    return platform::DerivedColumnsState::didKeep(connection, BookIndex(), *logged);
}

} // namespace shelvara
