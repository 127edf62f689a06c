/*
 * Moves the author and category names that a book still holds as a JSON list in its own column
 * into linked records, with plain SQL on the given connection. isNeeded and apply share one query
 * for the books still to move: the first stops at one match, the second collects them all, finds
 * or adds a record for each name, links it and empties the column. A moved book therefore no
 * longer matches, and a second run finds nothing to do for it. The query names its index, so the
 * indexes have to exist before it is prepared. No transaction is opened here: a failure returns at
 * once with the earlier statements already run, so all-or-nothing is up to the caller.
 */
#include "kit/persistence/LegacyNameListsStep.h"

#include "kit/model/Author.h"
#include "kit/persistence/BookIndex.h"
#include "kit/persistence/CDBook.h"
#include "kit/persistence/CDCategory.h"
#include "kit/persistence/CDWriter.h"
#include "platform/core/Uuid.h"
#include "platform/store/ContextChangeWriter.h"
#include "platform/store/DerivedColumnsState.h"
#include "platform/store/EntityDescription.h"
#include "platform/store/ObjectModel.h"
#include "platform/store/PersistentHistory.h"
#include "platform/store/SqliteConnection.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace shelvara {

using platform::EntityDescription;
using platform::RelationshipDescription;

namespace {

// One kind of legacy list: the book's column of names, the relationship that replaces it, and the index of
// the books that hold such a list.
struct ListKind {
    QString list;
    QString relationship;
    // Goes into the SQL unquoted, and into a text literal in indexesExist, so it must stay a plain
    // identifier without quotes.
    QByteArray index;
};

// The index names are kept in the store itself. Under a changed name indexesExist would count
// fewer than two, and the step would be needed again for a store that already had it.
const ListKind authorNames{u"authorList"_qs, u"authors"_qs, "Z_CDBook_legacyAuthors"};
const ListKind categoryNames{u"categories"_qs, u"categoryList"_qs, "Z_CDBook_legacyCategories"};

// The books that hold a list, found without reading every book (a damaged page of a book without one is
// not met at the open): an index of only those books, which every program that writes the books keeps, an
// older build too.
QByteArray indexStatement(const EntityDescription& book, const ListKind& kind) {
    // The condition must stay implied by the one in inUse, which repeats IS NOT NULL for that
    // reason: SQLite refuses a query whose INDEXED BY names a partial index it cannot use. Setting
    // a list to NULL takes the book out of the index.
    return "CREATE INDEX IF NOT EXISTS " + kind.index + " ON " + book.tableName() + " (Z_PK) WHERE " +
           EntityDescription::quoted(kind.list) + " IS NOT NULL";
}

platform::Result<bool> indexesExist(platform::SqliteConnection& connection) {
    auto statement = connection.prepare("SELECT count(*) FROM sqlite_master WHERE type = 'index' AND name IN "
                                        "('" +
                                        authorNames.index + "', '" + categoryNames.index + "')");
    if (!statement)
        return platform::fail(statement.error());
    auto row = statement->step();
    if (!row)
        return platform::fail(row.error());
    // Both must be there. With one of the two the count is 1, the answer is false, and apply makes
    // the missing one while IF NOT EXISTS passes over the other.
    return *row && statement->int64(0) == 2;
}

const EntityDescription& bookEntity(const platform::ObjectModel& model) {
    // Precondition: the model holds the book entity, as the lookup's result is dereferenced
    // directly.
    return *model.entity(CDBook::entityName);
}

const RelationshipDescription& relationshipOf(const EntityDescription& book, const ListKind& kind) {
    return book.relationship(book.relationshipIndex(kind.relationship));
}

// The books whose list is read: a list of texts, not empty, and no link of the relationship. Their keys and
// lists.
QByteArray inUse(const EntityDescription& book, const ListKind& kind) {
    const RelationshipDescription& relationship = relationshipOf(book, kind);
    // The join table has one column for each side; joinSource says that the book's key stands in
    // src, otherwise it stands in dst.
    const QByteArray mine = relationship.joinSource ? "src" : "dst";
    const QByteArray list = "b." + EntityDescription::quoted(kind.list);
    // For a book without links, ["Ann Lee"] matches, while [], ["Ann", 1] and the JSON text null
    // do not; those stay in the column as they are. One existing link is enough to leave the book
    // out. json_valid is needed because the other JSON functions raise an error on malformed text,
    // which would fail the whole query.
    return "SELECT b.Z_PK, " + list + " FROM " + book.tableName() + " b INDEXED BY " + kind.index +
           " WHERE " + list + " IS NOT NULL AND json_valid(" + list + ") AND json_type(" + list +
           ") = 'array' AND json_array_length(" + list + ") > 0 AND NOT EXISTS (SELECT 1 FROM json_each(" +
           list + ") WHERE type <> 'text') AND NOT EXISTS (SELECT 1 FROM " + relationship.joinTable +
           " j WHERE j." + mine + " = b.Z_PK)";
}

QStringList names(const QString& stored) {
    // Order and repeats are kept. The query let through arrays of texts only, so toString drops
    // nothing.
    QStringList list;
    for (const QJsonValue& item : QJsonDocument::fromJson(stored.toUtf8()).array())
        list.append(item.toString());
    return list;
}

void bindOptional(platform::SqliteStatement& statement, int index, const std::optional<QString>& value) {
    if (value)
        statement.bind(index, *value);
    else
        statement.bindNull(index);
}

// Finds the stored record of exactly these texts (absent ones absent), or adds one with a new identifier.
// `added` is set when the record is new.
platform::Result<qint64> findOrAdd(platform::SqliteConnection& connection, const EntityDescription& entity,
                                   const QStringList& columns,
                                   const std::vector<std::optional<QString>>& values, bool& added) {
    // Columns and values pair up by position and must be equally many, at least one. For name and
    // surname this builds the condition "name IS ? AND surname IS ?", the columns id, name,
    // surname and three marks.
    QByteArray conditions;
    QByteArray names = EntityDescription::quoted(u"id"_qs);
    QByteArray marks = "?";
    for (const QString& column : columns) {
        // IS instead of =, since NULL = NULL is not true in SQL: a record with an absent text
        // would never be found, and another would be added in its place.
        conditions +=
            QByteArray(conditions.isEmpty() ? "" : " AND ") + EntityDescription::quoted(column) + " IS ?";
        names += ", " + EntityDescription::quoted(column);
        marks += ", ?";
    }
    // When several records hold the same texts, the lowest key wins, so the choice does not depend
    // on the order in which rows are read.
    auto found = connection.prepare("SELECT Z_PK FROM " + entity.tableName() + " WHERE " + conditions +
                                    " ORDER BY Z_PK LIMIT 1");
    if (!found)
        return platform::fail(found.error());
    for (size_t i = 0; i < values.size(); ++i)
        bindOptional(*found, int(i) + 1, values[i]);
    auto row = found->step();
    if (!row)
        return platform::fail(row.error());
    if (*row) {
        added = false;
        return found->int64(0);
    }
    *found = platform::SqliteStatement();
    auto insert =
        connection.prepare("INSERT INTO " + entity.tableName() + " (" + names + ") VALUES (" + marks + ")");
    if (!insert)
        return platform::fail(insert.error());
    insert->bind(1, platform::makeUuidString());
    // Parameter 1 is the identifier, so the first value goes to 2; in the search above it goes to
    // 1.
    for (size_t i = 0; i < values.size(); ++i)
        bindOptional(*insert, int(i) + 2, values[i]);
    if (auto ran = insert->run(); !ran)
        return platform::fail(ran.error());
    added = true;
    // Has to be read before the next insert on this connection, as the link that apply adds
    // afterwards can change it.
    return connection.lastInsertRowId();
}

platform::VoidResult run(platform::SqliteConnection& connection, const QByteArray& sql,
                         const std::vector<qint64>& keys) {
    auto statement = connection.prepare(sql);
    if (!statement)
        return platform::fail(statement.error());
    // SQL parameters count from 1 and take the keys in the order given: for the link statement
    // first the book, then the record.
    for (size_t i = 0; i < keys.size(); ++i)
        statement->bind(int(i) + 1, keys[i]);
    return statement->run();
}

platform::Result<bool> hasColumn(platform::SqliteConnection& connection, const EntityDescription& entity,
                                 const char* column) {
    auto statement =
        connection.prepare("SELECT 1 FROM pragma_table_info('" +
                           entity.tableName().mid(1, entity.tableName().size() - 2) + "') WHERE name = ?");
    if (!statement)
        return platform::fail(statement.error());
    statement->bind(1, QString::fromLatin1(column));
    auto row = statement->step();
    if (!row)
        return platform::fail(row.error());
    return *row;
}

} // namespace

// Shares ownership of the model, because the methods work with references to entities and
// relationships inside it.
LegacyNameListsStep::LegacyNameListsStep(std::shared_ptr<const platform::ObjectModel> model)
    : m_model(std::move(model)) {}

QString LegacyNameListsStep::name() const {
    return QStringLiteral("legacy lists of author and category names");
}

platform::Result<bool> LegacyNameListsStep::isNeeded(platform::SqliteConnection& connection) const {
    const EntityDescription& book = bookEntity(*m_model);
    auto indexed = indexesExist(connection);
    if (!indexed)
        return platform::fail(indexed.error());
    // Answered before inUse is prepared, which would fail without its index. A store with no lists
    // at all thus still needs the step once, to get the indexes.
    if (!*indexed)
        return true;
    for (const ListKind& kind : {authorNames, categoryNames}) {
        auto statement = connection.prepare(inUse(book, kind) + " LIMIT 1");
        if (!statement)
            return platform::fail(statement.error());
        auto row = statement->step();
        if (!row)
            return platform::fail(row.error());
        if (*row)
            return true;
    }
    return false;
}

platform::VoidResult LegacyNameListsStep::apply(platform::SqliteConnection& connection) const {
    const EntityDescription& book = bookEntity(*m_model);
    // Comes before anything else here, for inUse cannot be prepared without these indexes.
    for (const ListKind& kind : {authorNames, categoryNames})
        if (auto made = connection.exec(indexStatement(book, kind)); !made)
            return made;
    std::set<qint64> movedBooks;
    // Record keys by entity index, for the history. A key stands in inserted or in linked, not in
    // both.
    std::map<int, std::set<qint64>> inserted;
    std::map<int, std::set<qint64>> linked;
    for (const ListKind& kind : {authorNames, categoryNames}) {
        const RelationshipDescription& relationship = relationshipOf(book, kind);
        const EntityDescription& destination = m_model->entity(relationship.destination);
        // The books are read to the end, and the statement is gone with its block, before the
        // first write: the loop below changes the very columns and links that the query tests.
        std::vector<std::pair<qint64, QStringList>> books;
        {
            auto statement = connection.prepare(inUse(book, kind));
            if (!statement)
                return platform::fail(statement.error());
            for (;;) {
                auto row = statement->step();
                if (!row)
                    return platform::fail(row.error());
                if (!*row)
                    break;
                books.emplace_back(statement->int64(0), names(statement->text(1)));
            }
        }
        // The column order follows the relationship's side, so that the first parameter is the
        // book in either case. OR IGNORE covers a list that names someone twice, where the second
        // link would repeat the first.
        const QByteArray link = "INSERT OR IGNORE INTO " + relationship.joinTable +
                                (relationship.joinSource ? " (src, dst)" : " (dst, src)") + " VALUES (?, ?)";
        const QByteArray clear = "UPDATE " + book.tableName() + " SET " +
                                 EntityDescription::quoted(kind.list) + " = NULL WHERE Z_PK = ?";
        // Each name once: the books that share a name share its record.
        std::map<std::vector<std::optional<QString>>, qint64> records;
        for (const auto& [bookKey, list] : books) {
            for (const QString& name : list) {
                std::vector<std::optional<QString>> values;
                QStringList columns;
                if (kind.list == authorNames.list) {
                    // Read as the book's writers were read from the list: the last word is the surname.
                    const Author author = Author::fromCompleteName(name);
                    values = {author.name(), author.surname()};
                    // Same order as the values above, which findOrAdd matches by position.
                    columns = {u"name"_qs, u"surname"_qs};
                } else {
                    values = {name};
                    columns = {u"name"_qs};
                }
                auto record = records.find(values);
                if (record == records.end()) {
                    bool added = false;
                    auto key = findOrAdd(connection, destination, columns, values, added);
                    if (!key)
                        return platform::fail(key.error());
                    if (added)
                        inserted[destination.entityIndex()].insert(*key);
                    record = records.emplace(values, *key).first;
                }
                if (auto ran = run(connection, link, {bookKey, record->second}); !ran)
                    return ran;
                // Suppose a new record 7 is named by two books: it is in inserted from the first
                // on, so neither link reports it as updated. A record 3 that was there before goes
                // into linked, once, however many books name it.
                if (!inserted[destination.entityIndex()].contains(record->second))
                    linked[destination.entityIndex()].insert(record->second);
            }
            // After all names of the book are linked. From here on inUse passes it over, both for
            // its empty column and for its links.
            if (auto cleared = run(connection, clear, {bookKey}); !cleared)
                return cleared;
            movedBooks.insert(bookKey);
        }
    }
    // At most the indexes were made, and no row changed, so there is nothing to log.
    if (movedBooks.empty())
        return {};
    // The books read the same names from their records as from their lists: their kept index stays, but
    // for the flags that marked the lists.
    auto flagged = hasColumn(connection, book, BookIndex::flags);
    if (!flagged)
        return platform::fail(flagged.error());
    // A table without the flags column has nothing to clear, and the UPDATE would fail on it. The
    // mask takes out the two list bits and leaves the others; a NULL stays NULL.
    if (*flagged)
        for (const qint64 key : movedBooks)
            if (auto cleared = run(
                    connection,
                    "UPDATE " + book.tableName() + " SET " + BookIndex::flags + " = " + BookIndex::flags +
                        " & ~" + QByteArray::number(BookIndex::legacyAuthors | BookIndex::legacyCategories) +
                        " WHERE Z_PK = ?",
                    {key});
                !cleared)
                return cleared;
    std::vector<platform::HistoryChange> history;
    history.push_back(platform::HistoryChange{CDBook::entityName, platform::HistoryChange::updated,
                                              std::vector<qint64>(movedBooks.begin(), movedBooks.end())});
    // The empty check matters: looking up an entity in the loop above creates its entry even when
    // no key is ever added.
    for (const auto& [entity, keys] : inserted)
        if (!keys.empty())
            history.push_back(platform::HistoryChange{m_model->entity(entity).name(),
                                                      platform::HistoryChange::inserted,
                                                      std::vector<qint64>(keys.begin(), keys.end())});
    // The rows of these records were not written, but their side of the relationship gained books,
    // so they are logged as updated.
    for (const auto& [entity, keys] : linked)
        if (!keys.empty())
            history.push_back(platform::HistoryChange{m_model->entity(entity).name(),
                                                      platform::HistoryChange::updated,
                                                      std::vector<qint64>(keys.begin(), keys.end())});
    auto logged = platform::ContextChangeWriter::appendHistory(connection, name(), history);
    if (!logged)
        return platform::fail(logged.error());
    // Needs the value that appendHistory returned, hence the order: first the history, then the
    // note that the columns of BookIndex were kept through this change.
    return platform::DerivedColumnsState::didKeep(connection, BookIndex(), *logged);
}

} // namespace shelvara
