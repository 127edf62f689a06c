/*
 * Turns fetch requests into SQL and reads keys, objects, counts, aggregates or plain attribute
 * values through the context's connection. Most reads start in selectKeys(), which builds a
 * statement or takes its text from the context's table of known shapes, and then step it through
 * eachRow(), often by way of keys(). fetch() goes on to make or find the registered objects for
 * the keys and has the row loader fill them. Two kinds of key lists are kept in the context and
 * shared between calls: small answers found during a write, and whole ordered lists that later
 * pages are cut from. A beginRead() that succeeded has to be matched by endRead() on each way out,
 * failures included.
 */
#include "platform/store/ContextQuery.h"

#include "platform/store/ContextRowLoader.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/store/PersistentStoreCoordinator.h"
#include "platform/store/SqlQueryBuilder.h"
#include "platform/store/StoreError.h"

#include <sqlite3.h>

namespace platform {

namespace {

// The length in front keeps neighbouring parts apart: "ab" then "c" gives 2:ab1:c, while "a" then
// "bc" gives 1:a2:bc.
void appendSized(QByteArray& key, const QByteArray& text) {
    SqlQueryBuilder::appendNumber(key, text.size());
    key += ':';
    key += text;
}

// Appends the UTF-16 units as raw bytes, which spares a conversion. The number counts units, not
// bytes: a text of three units is written as 3: and six bytes.
void appendSized(QByteArray& key, const QString& text) {
    SqlQueryBuilder::appendNumber(key, text.size());
    key += ':';
    key.append(reinterpret_cast<const char*>(text.utf16()), text.size() * qsizetype(sizeof(char16_t)));
}

void appendBindings(std::vector<SqlValue>& bindings, const std::vector<SqlValue>& more) {
    bindings.insert(bindings.end(), more.begin(), more.end());
}

} // namespace

// Whatever changes the text of the statement has to be in this key, since two requests with equal
// keys share one SQL text. Bound values stay out of it: the limit, the offset and the bindings of
// the SQL terms are not part of the key. A new option that alters the text in selectKeys() needs
// its mark here too.
QByteArray ContextQuery::shapeOf(const FetchRequest& request, bool ordered, bool wholeRows,
                                 const SqlTerm* columns) {
    QByteArray key;
    key.reserve(256);
    key += ordered ? 'o' : '-';
    key += wholeRows ? 'w' : '-';
    key += columns ? 'c' : '-';
    if (columns)
        appendSized(key, columns->sql);
    appendSized(key, request.entityName);
    if (request.predicate) {
        key += 'P';
        SqlQueryBuilder::appendShape(*request.predicate, key);
    } else {
        key += '-';
    }
    // The count in front tells where the list of conditions ends and the sort part begins.
    SqlQueryBuilder::appendNumber(key, qsizetype(request.sqlConditions.size()));
    key += ';';
    for (const SqlTerm& condition : request.sqlConditions)
        appendSized(key, condition.sql);
    // The sort goes in only when the query is ordered, so requests that differ in nothing but
    // their order share one text when they are counted.
    if (ordered) {
        SqlQueryBuilder::appendNumber(key, qsizetype(request.sortDescriptors.size()));
        key += ';';
        for (const SortDescriptor& sort : request.sortDescriptors) {
            appendSized(key, sort.key);
            SqlQueryBuilder::appendNumber(key, int(sort.comparison));
            key += sort.ascending ? 'a' : 'd';
        }
        SqlQueryBuilder::appendNumber(key, qsizetype(request.sqlOrder.size()));
        key += ';';
        for (const SqlTerm& term : request.sqlOrder)
            appendSized(key, term.sql);
    }
    // One mark serves both numbers, because the text has both placeholders as soon as either is
    // set.
    key += request.fetchLimit > 0 || request.fetchOffset > 0 ? 'L' : '-';
    return key;
}

// Values are bound by position, so the bindings have to be gathered in the order in which their
// placeholders stand in the text: columns, predicate, conditions, order terms, limit, offset. Both
// the known text and the newly built one keep to this order. Fails without a coordinator, for an
// unknown entity, or when the predicate or the sort does not compile.
Result<ContextQuery::Select> ContextQuery::selectKeys(const FetchRequest& request, bool ordered,
                                                      bool wholeRows, const SqlTerm* columns) const {
    if (!m_context.m_coordinator)
        return fail(Error(StoreError::noStore, QStringLiteral("the context has no coordinator")));
    Select select;
    select.entity = m_context.entityDescription(request.entityName);
    if (!select.entity)
        return fail(
            Error(StoreError::unknownEntity, QStringLiteral("no entity named %1").arg(request.entityName)));
    // The text of a query depends on its shape only (values are bound): a look-up a bulk write makes for
    // every record is built once, and bound to each record's values.
    const QByteArray shape = shapeOf(request, ordered, wholeRows, columns);
    auto& shapes = m_context.m_queryShapes;
    // Appends the values that follow the predicate's. Both paths below share it, so that a known
    // text and a new one are bound alike.
    const auto bindRest = [&] {
        for (const SqlTerm& condition : request.sqlConditions)
            appendBindings(select.bindings, condition.bindings);
        if (ordered)
            for (const SqlTerm& term : request.sqlOrder)
                appendBindings(select.bindings, term.bindings);
        if (request.fetchLimit > 0 || request.fetchOffset > 0) {
            // SQLite takes a limit of -1 as no limit, which allows an offset alone: limit 0 with
            // offset 40 binds -1 and 40, limit 20 without an offset binds 20 and 0. A negative
            // offset becomes 0.
            select.bindings.push_back(qint64(request.fetchLimit > 0 ? request.fetchLimit : -1));
            select.bindings.push_back(qint64(std::max(request.fetchOffset, 0)));
        }
    };
    if (auto known = shapes.constFind(shape); known != shapes.cend()) {
        if (columns)
            select.bindings = columns->bindings;
        // Without a predicate there is nothing that could fail to fit. With one, the recorded
        // binders put this request's values after those of the columns.
        if (!request.predicate ||
            SqlQueryBuilder::bindAgain(known->binders, *request.predicate, select.bindings)) {
            select.sql = known->sql;
            bindRest();
            return select;
        }
        // A failed attempt may have appended some of the values already. All are dropped, those of
        // the columns included, and these are put back when the text is built.
        select.bindings.clear(); // values this text does not fit: compiled anew below
    }
    SqlQueryBuilder builder(m_context.m_coordinator->managedObjectModel());
    std::vector<SqlQueryBuilder::ValueBinder> binders;
    // The binders have to be recorded while the predicate compiles: they are kept with the text
    // and let later requests of this shape be bound without compiling.
    builder.recordBinders(&binders);
    // The text is grown in place, in room made once: whole rows name every column.
    const QByteArray& selected = columns     ? columns->sql
                                 : wholeRows ? select.entity->selectColumns()
                                             : QByteArray();
    select.sql.reserve(selected.size() + select.entity->tableName().size() + 256);
    // Whole rows start with the key as well (the columns of the outer query are the entity's own).
    select.sql += "SELECT ";
    select.sql += columns || wholeRows ? selected : QByteArray("t0.Z_PK");
    select.sql += " FROM ";
    select.sql += select.entity->tableName();
    select.sql += " t0";
    if (columns)
        select.bindings = columns->bindings;
    bool anyCondition = false;
    // Each condition gets its own parentheses, so an OR inside one cannot reach into the next: "a
    // OR b" and "c" become WHERE (a OR b) AND (c).
    const auto beginCondition = [&] {
        select.sql += anyCondition ? " AND (" : " WHERE (";
        anyCondition = true;
    };
    if (request.predicate) {
        auto compiled = builder.where(*select.entity, *request.predicate);
        if (!compiled)
            return fail(compiled.error());
        beginCondition();
        select.sql += compiled->sql;
        select.sql += ')';
        appendBindings(select.bindings, compiled->bindings);
    }
    // Only the text is added here. The values of these conditions follow in bindRest(), after the
    // predicate's.
    for (const SqlTerm& condition : request.sqlConditions) {
        beginCondition();
        select.sql += condition.sql;
        select.sql += ')';
    }
    if (ordered) {
        auto order = builder.orderBy(*select.entity, request.sortDescriptors);
        if (!order)
            return fail(order.error());
        select.sql += " ORDER BY ";
        // The raw order terms come first and the sort descriptors decide among rows that tie on
        // them. Each term is followed by a comma, so the text from orderBy() has to come last and
        // must not be empty.
        for (const SqlTerm& term : request.sqlOrder) {
            select.sql += term.sql;
            select.sql += ", ";
        }
        select.sql += *order;
    }
    if (request.fetchLimit > 0 || request.fetchOffset > 0)
        select.sql += " LIMIT ? OFFSET ?";
    bindRest();
    // Bounded: a program asks in a few dozen shapes; one that makes ever new ones starts the table again.
    constexpr qsizetype shapeLimit = 512;
    if (shapes.size() >= shapeLimit)
        shapes.clear();
    // Replaces the entry of the same shape when its binders did not fit this request, so the
    // newest text is the one tried next time.
    shapes.insert(shape, ManagedObjectContext::QueryShape{select.sql, std::move(binders)});
    return select;
}

// Two selects may share a key only if they have the same text and the same values, since answers
// are looked up by it. Each value starts with a zero byte and a letter for its type, so the
// integer 7 (i7) and the text "7" (t1: and its two bytes) stay different.
QByteArray ContextQuery::memoKeyOf(const Select& select) {
    QByteArray key;
    key.reserve(select.sql.size() + 64);
    key += select.sql;
    for (const SqlValue& value : select.bindings) {
        std::visit(
            [&](const auto& v) {
                using V = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<V, std::monostate>) {
                    key += '\0';
                    key += 'n';
                } else if constexpr (std::is_same_v<V, qint64>) {
                    key += '\0';
                    key += 'i';
                    key += QByteArray::number(v);
                } else if constexpr (std::is_same_v<V, double>) {
                    key += '\0';
                    key += 'r';
                    // Seventeen significant digits are enough to tell any two different finite
                    // doubles apart.
                    key += QByteArray::number(v, 'g', 17);
                } else if constexpr (std::is_same_v<V, QString>) {
                    // The length first, so that no text can run into the next value.
                    key += '\0';
                    // A null text and an empty one get different letters, N and t, as both have
                    // length 0. Blobs do the same with B and b.
                    key += v.isNull() ? 'N' : 't';
                    key += QByteArray::number(v.size());
                    key += ':';
                    key.append(reinterpret_cast<const char*>(v.utf16()),
                               v.size() * qsizetype(sizeof(char16_t)));
                } else {
                    key += '\0';
                    key += v.isNull() ? 'B' : 'b';
                    key += QByteArray::number(v.size());
                    key += ':';
                    key += v;
                }
            },
            value);
    }
    return key;
}

// Calls take once for each row, with the statement standing on that row. What SQLite hands out for
// a row is good only until the next step, so take has to copy what it wants to keep. The statement
// is let go on return, which lets callers end their read afterwards.
VoidResult ContextQuery::eachRow(const Select& select, const std::function<void(SqliteStatement&)>& take) {
    auto statement = m_context.m_connection->prepare(select.sql);
    if (!statement)
        return fail(statement.error());
    statement->bindAll(select.bindings);
    for (;;) {
        auto row = statement->step();
        if (!row)
            return fail(row.error());
        if (!*row)
            return {};
        take(*statement);
    }
}

// Needs the key in the first column. With rows given, the statement must have selected whole rows:
// each object is found or made and filled from the row at hand, and rows gets one object for each
// key, in the same order.
Result<std::vector<qint64>> ContextQuery::keys(const Select& select, std::vector<ManagedObjectPtr>* rows) {
    std::vector<qint64> keys;
    auto read = eachRow(select, [&](SqliteStatement& statement) {
        const qint64 key = statement.int64(0);
        keys.push_back(key);
        if (!rows)
            return;
        ManagedObjectPtr object = m_context.objectFor(*select.entity, key, nullptr);
        // Only an object that is not read yet takes the row. One that is loaded, newly inserted,
        // deleted or gone keeps its state in this context, which the stored row must not
        // overwrite.
        if (!object->m_loaded && !object->m_inserted && !object->m_deleted && !object->m_gone)
            m_context.m_loader->decodeRow(object.get(), statement);
        rows->push_back(std::move(object));
    });
    if (!read)
        return fail(read.error());
    return keys;
}

// Works in steps: find the keys (from the memo, a kept list or the store), turn them into
// registered objects, load the rows still missing, then prefetch relationships. All of it happens
// between beginRead() and endRead().
Result<std::vector<ManagedObjectPtr>> ContextQuery::fetch(const FetchRequest& request) {
    // Objects wanted whole come with their rows in the same query (the rows of those already read are
    // skipped), unless the query orders them: a sort that no index gives would carry every matching row
    // whole, where the keys and then the page's rows are read.
    const bool wholeRows =
        !request.returnsObjectsAsFaults && request.sortDescriptors.empty() && request.sqlOrder.empty();
    auto select = selectKeys(request, true, wholeRows);
    if (!select)
        return fail(select.error());
    const EntityDescription& entity = *select->entity;
    // The keys and the rows are read in one read transaction: one consistent picture of the store.
    if (auto begun = m_context.beginRead(); !begun)
        return fail(begun.error());
    std::vector<qint64>* remembered = nullptr;
    QByteArray memoKey;
    // Answers are remembered only during a write. SQLite lets no other connection write meanwhile,
    // so the connection's own count of changed rows tells whether an answer may be out of date. A
    // different write scope or a changed count empties the memo.
    if (m_context.m_write.isActive()) {
        auto& memo = m_context.m_fetchMemo;
        const qint64 changes = m_context.m_connection->totalChanges();
        constexpr qsizetype memoLimit = 4096;
        if (memo.scope != m_context.m_writeScopes || memo.changes != changes ||
            memo.keys.size() > memoLimit) {
            // Emptied in place: the table keeps its room for the next run of look-ups.
            if (memo.keys.size() > memoLimit)
                memo.keys.clear();
            else
                memo.keys.removeIf([](const auto&) { return true; });
            memo.scope = m_context.m_writeScopes;
            memo.changes = changes;
        }
        // The key stays empty outside a write, and the test before the insert below relies on that
        // to keep such answers out of the memo.
        memoKey = memoKeyOf(*select);
        auto known = memo.keys.find(memoKey);
        if (known != memo.keys.end())
            remembered = &*known;
    }
    // Rows the memo answers are read below with the others not yet read (loadRows).
    std::vector<ManagedObjectPtr> read; // the objects whose rows came with the keys
    // Later pages of a sorted list are cut from a kept list of all its keys, so that SQLite need
    // not walk past the skipped rows for each page. This applies only outside a write, so it never
    // competes with the memo.
    const bool laterPage = !wholeRows && !m_context.m_write.isActive() &&
                           request.fetchOffset >= listKeysFromOffset &&
                           (!request.sortDescriptors.empty() || !request.sqlOrder.empty());
    // On the whole-row path, read holds on to the objects just decoded until the loop below picks
    // them up again by key.
    auto found = remembered  ? Result<std::vector<qint64>>(*remembered)
                 : laterPage ? listPageKeys(request)
                             : keys(*select, wholeRows ? &read : nullptr);
    constexpr size_t memoRows = 16; // look-ups find a record or two; larger answers are not kept
    if (found && !remembered && !memoKey.isEmpty() && found->size() <= memoRows)
        m_context.m_fetchMemo.keys.insert(memoKey, *found);
    if (!found) {
        m_context.endRead();
        return fail(found.error());
    }
    // The objects of one answer share a group, through which each can reach the others it was
    // fetched with.
    auto group = std::make_shared<FetchGroup>();
    group->entity = entity.entityIndex();
    group->members.reserve(found->size());
    std::vector<ManagedObjectPtr> results;
    results.reserve(found->size());
    std::vector<ManagedObject*> unread;
    // Only the objects of a smaller answer (a list's page, a book looked up) are kept among the last
    // fetched: a large one (whole-library work) stays for as long as whoever asked for it holds it.
    const bool keptRecent = found->size() <= ManagedObjectContext::recentAnswerLimit;
    auto& registered = m_context.m_registered[size_t(entity.entityIndex())];
    if (found->size() > 1024)
        registered.reserve(registered.size() + found->size()); // small fetches let the map grow geometrically
    // A whole library's objects take a second or more to make on a busy machine: they stop, as the
    // statements do, once the program is asked to end.
    constexpr size_t keysBetweenAsks = 1024;
    for (size_t index = 0; index < found->size(); ++index) {
        if (index % keysBetweenAsks == keysBetweenAsks - 1 && SqliteConnection::waitsAreGivenUp()) {
            m_context.endRead();
            return fail(SqliteConnection::readGivenUp());
        }
        const qint64 key = (*found)[index];
        ManagedObjectPtr object = m_context.objectFor(entity, key, nullptr);
        // The store still has the row of a record deleted here but not saved, so its key can turn
        // up. Such records are left out after the limit was applied, and a page may therefore hold
        // fewer objects than asked for.
        if (object->m_deleted || object->m_gone)
            continue; // deleted in this context, not yet saved
        if (keptRecent)
            m_context.keepRecent(object);
        object->m_group = group;
        // The place comes from the group and not from the loop index, because skipped records
        // leave no gap: with keys 5, 6 and 7 and 6 deleted, the object of 7 gets place 1.
        object->m_groupIndex = quint32(group->members.size());
        group->members.push_back(object);
        // Objects filled along with the keys count as loaded here, so on the whole-row path mostly
        // those answered from the memo are left to read.
        if (!object->m_loaded)
            unread.push_back(object.get());
        results.push_back(std::move(object));
    }
    VoidResult loaded;
    if (!request.returnsObjectsAsFaults)
        loaded = m_context.m_loader->loadRows(entity, std::move(unread));
    if (loaded && !request.relationshipKeyPathsForPrefetching.isEmpty())
        loaded = m_context.m_loader->prefetch(results, request.relationshipKeyPathsForPrefetching);
    m_context.endRead();
    if (!loaded)
        return fail(loaded.error());
    // Loading can reveal that an object is gone, so this test comes after it. Faults were not read
    // and are returned as they are.
    if (!request.returnsObjectsAsFaults)
        std::erase_if(results, [](const ManagedObjectPtr& object) { return object->m_gone; });
    return results;
}

// Reads the keys of the whole list once and cuts pages from it for as long as the store stays the
// same. The caller has begun the read. The kept lists are ordered by last use, the newest in
// front.
Result<std::vector<qint64>> ContextQuery::listPageKeys(const FetchRequest& request) {
    // Without limit and offset, the pages of one list all lead to the same key, whichever page is
    // asked for.
    FetchRequest whole = request;
    whole.fetchLimit = 0;
    whole.fetchOffset = 0;
    auto select = selectKeys(whole, true);
    if (!select)
        return fail(select.error());
    const QByteArray key = memoKeyOf(*select);
    // Read in the read under way: the state of the store this page is read from.
    const std::optional<qint64> version = m_context.storeVersion();
    // Without a version there is no telling whether a kept list is still right, so just this page
    // is read from the store.
    if (!version) {
        auto page = selectKeys(request, true);
        if (!page)
            return fail(page.error());
        return keys(*page);
    }
    const qint64 changes = m_context.m_connection->totalChanges();
    auto& lists = m_context.m_listKeys;
    auto list = std::find_if(lists.begin(), lists.end(),
                             [&](const ManagedObjectContext::ListKeys& kept) { return kept.select == key; });
    // Both marks have to match: the store version and the count of rows changed through this
    // connection.
    if (list == lists.end() || list->storeVersion != *version || list->changes != changes) {
        auto all = keys(*select);
        if (!all)
            return fail(all.error());
        // The outdated list is removed before the size is checked, so replacing it does not push
        // out another one.
        if (list != lists.end())
            lists.erase(list);
        if (lists.size() >= keptLists)
            lists.pop_back();
        lists.insert(lists.begin(), {key, *version, changes, std::move(*all)});
    } else if (list != lists.begin()) {
        // Moves the list found to the front and keeps the others in order: A B C with C asked for
        // becomes C A B.
        std::rotate(lists.begin(), list, list + 1);
    }
    const std::vector<qint64>& all = lists.front().keys;
    // Both ends are held within the list: of 1000 keys, offset 980 and limit 50 give the last 20,
    // and an offset past the end gives an empty page.
    const size_t from = std::min(all.size(), size_t(request.fetchOffset));
    const size_t to =
        request.fetchLimit > 0 ? std::min(all.size(), from + size_t(request.fetchLimit)) : all.size();
    return std::vector<qint64>(all.begin() + qsizetype(from), all.begin() + qsizetype(to));
}

Result<qsizetype> ContextQuery::count(const FetchRequest& request) {
    auto select = selectKeys(request, false);
    if (!select)
        return fail(select.error());
    // Wrapping the select lets limit and offset count as well: 37 matches with a limit of 10 give
    // 10. The wrapper adds no placeholder, so the bindings still fit, and keys() reads the number
    // as if it were a key.
    select->sql = "SELECT count(*) FROM (" + select->sql + ")";
    if (auto begun = m_context.beginRead(); !begun)
        return fail(begun.error());
    auto counted = keys(*select);
    m_context.endRead();
    if (!counted)
        return fail(counted.error());
    return counted->empty() ? 0 : qsizetype(counted->front());
}

// Makes no objects, so unlike fetch() it does not leave out records that are deleted in this
// context and not saved yet.
Result<std::vector<qint64>> ContextQuery::fetchKeys(const FetchRequest& request) {
    auto select = selectKeys(request, true);
    if (!select)
        return fail(select.error());
    if (auto begun = m_context.beginRead(); !begun)
        return fail(begun.error());
    auto found = keys(*select);
    m_context.endRead();
    return found;
}

// Asks SQLite for its plan of the request's statement and runs nothing of the statement itself.
// True means that the rows come in the wanted order without sorting every match first.
Result<bool> ContextQuery::readsInOrder(const FetchRequest& request) {
    auto select = selectKeys(request, true);
    if (!select)
        return fail(select.error());
    if (auto connected = m_context.ensureConnection(); !connected)
        return fail(connected.error());
    // The plan names a sort of every match as a temporary tree for the ORDER BY; a sort of the rows that
    // tie on the leading terms only ("RIGHT PART", "LAST TERM") still lets a limited read stop early.
    auto plan = m_context.m_connection->prepare("EXPLAIN QUERY PLAN " + select->sql);
    if (!plan)
        return fail(plan.error());
    plan->bindAll(select->bindings);
    for (;;) {
        auto row = plan->step();
        if (!row)
            return fail(row.error());
        if (!*row)
            return true;
        // Column 3 of a plan row holds its description. The whole text is compared, because a
        // partial sort has a longer wording that must not count.
        if (plan->textView(3) == QByteArrayView("USE TEMP B-TREE FOR ORDER BY"))
            return false;
    }
}

Result<std::vector<ObjectID>> ContextQuery::objectIDsSharingValue(const QString& entityName,
                                                                  const QString& attributeName) {
    const EntityDescription* entity = m_context.entityDescription(entityName);
    if (!entity)
        return fail(Error(StoreError::unknownEntity, QStringLiteral("no entity named %1").arg(entityName)));
    if (entity->attributeIndex(attributeName) < 0)
        return fail(Error(StoreError::invalidKeyPath,
                          QStringLiteral("%1 has no attribute %2").arg(entityName, attributeName)));
    const QByteArray column = EntityDescription::quoted(attributeName);
    Select select;
    select.entity = entity;
    // The inner select groups by value and keeps those found more than once: of the values a, a,
    // b, both records with a are returned. Records whose value is NULL are never among them, as IN
    // does not match NULL.
    select.sql = "SELECT Z_PK FROM " + entity->tableName() + " WHERE " + column + " IN (SELECT " + column +
                 " FROM " + entity->tableName() + " GROUP BY " + column + " HAVING count(*) > 1)";
    if (auto begun = m_context.beginRead(); !begun)
        return fail(begun.error());
    auto found = keys(select);
    m_context.endRead();
    if (!found)
        return fail(found.error());
    std::vector<ObjectID> ids;
    ids.reserve(found->size());
    for (qint64 key : *found)
        ids.emplace_back(entity, key);
    return ids;
}

Result<std::vector<std::vector<SqlValue>>>
ContextQuery::aggregate(const FetchRequest& request, const SqlTerm& columns, const QByteArray& groupBy) {
    // Order, limit and offset are about single records and would end up in front of the GROUP BY,
    // so the figures are made from all matching records.
    FetchRequest matching = request;
    matching.sortDescriptors.clear();
    matching.sqlOrder.clear();
    matching.fetchLimit = 0;
    matching.fetchOffset = 0;
    auto select = selectKeys(matching, false, false, &columns);
    if (!select)
        return fail(select.error());
    // The grouping text goes into the statement as it is, so it has to be valid SQL and may refer
    // to the table as t0. It is added after selectKeys() and is therefore not part of the
    // remembered shape.
    if (!groupBy.isEmpty())
        select->sql += " GROUP BY " + groupBy + " ORDER BY " + groupBy;
    // The statement ends before the read does.
    const auto read = [&]() -> Result<std::vector<std::vector<SqlValue>>> {
        std::vector<std::vector<SqlValue>> rows;
        auto done = eachRow(*select, [&rows](SqliteStatement& statement) {
            sqlite3_stmt* handle = statement.handle();
            const int width = sqlite3_column_count(handle);
            std::vector<SqlValue>& values = rows.emplace_back();
            values.reserve(size_t(width));
            for (int column = 0; column < width; ++column) {
                // The type is asked for each value in each row, since SQLite columns can hold
                // different types from row to row. NULL becomes the monostate.
                switch (sqlite3_column_type(handle, column)) {
                case SQLITE_INTEGER:
                    values.emplace_back(statement.int64(column));
                    break;
                case SQLITE_FLOAT:
                    values.emplace_back(statement.real(column));
                    break;
                case SQLITE_TEXT:
                    values.emplace_back(statement.text(column));
                    break;
                case SQLITE_BLOB:
                    values.emplace_back(statement.blob(column));
                    break;
                default:
                    values.emplace_back(std::monostate());
                    break;
                }
            }
        });
        if (!done)
            return fail(done.error());
        return rows;
    };
    if (auto begun = m_context.beginRead(); !begun)
        return fail(begun.error());
    auto rows = read();
    m_context.endRead();
    return rows;
}

// Reads the named attributes straight into values, one inner list for each record in the order of
// the request, with the values in the order of the names. No object is involved, so changes not
// saved yet do not show.
Result<std::vector<std::vector<QVariant>>> ContextQuery::attributeValues(const FetchRequest& request,
                                                                         const QStringList& attributes) {
    const EntityDescription* entity = m_context.entityDescription(request.entityName);
    if (!entity)
        return fail(
            Error(StoreError::unknownEntity, QStringLiteral("no entity named %1").arg(request.entityName)));
    std::vector<const AttributeDescription*> described;
    described.reserve(size_t(attributes.size()));
    SqlTerm columns;
    columns.sql.reserve(attributes.size() * 32);
    for (const QString& name : attributes) {
        const int index = entity->attributeIndex(name);
        if (index < 0)
            return fail(Error(StoreError::invalidKeyPath,
                              QStringLiteral("%1 has no attribute %2").arg(request.entityName, name)));
        // Described and the column text grow together, so column n of a row is decoded with the
        // n-th description.
        described.push_back(&entity->attribute(index));
        columns.sql += columns.sql.isEmpty() ? "t0." : ", t0.";
        EntityDescription::appendQuoted(columns.sql, name);
    }
    if (described.empty())
        return fail(Error(StoreError::invalidKeyPath, QStringLiteral("no attribute asked for")));
    auto select = selectKeys(request, true, false, &columns);
    if (!select)
        return fail(select.error());
    std::vector<std::vector<QVariant>> rows;
    rows.reserve(16); // the few rows of a strip of covers without regrowing the list
    const auto take = [&rows, &described](SqliteStatement& statement) {
        sqlite3_stmt* handle = statement.handle();
        std::vector<QVariant>& values = rows.emplace_back();
        values.reserve(described.size());
        for (int column = 0; column < int(described.size()); ++column) {
            // The types as the row loader keeps them: 1 integer, 2 real, 3 text, 4 blob, 0 NULL.
            quint8 type = 0;
            const char* data = nullptr;
            int length = 0;
            switch (sqlite3_column_type(handle, column)) {
            case SQLITE_INTEGER:
                type = 1;
                break;
            case SQLITE_FLOAT:
                type = 2;
                break;
            case SQLITE_TEXT:
                type = 3;
                // The text is asked for before its length, so that the length counts the bytes of
                // the UTF-8 form just returned.
                data = reinterpret_cast<const char*>(sqlite3_column_text(handle, column));
                length = sqlite3_column_bytes(handle, column);
                break;
            case SQLITE_BLOB:
                type = 4;
                data = static_cast<const char*>(sqlite3_column_blob(handle, column));
                length = sqlite3_column_bytes(handle, column);
                break;
            default:
                break;
            }
            // Only the argument that belongs to the type carries a value and the others are zero
            // or null. The data pointer belongs to SQLite and is good only until the statement
            // moves on, so decoding happens here, row by row.
            values.push_back(ManagedObject::decodeStoredValue(
                *described[size_t(column)], type, data, quint32(std::max(length, 0)),
                type == 1 ? sqlite3_column_int64(handle, column) : 0,
                type == 2 ? sqlite3_column_double(handle, column) : 0));
        }
    };
    // One statement reads one picture of the store by itself; no object is made, so the context's history
    // need not be caught up first (the next read of objects does that).
    if (auto connected = m_context.ensureConnection(); !connected)
        return fail(connected.error());
    if (auto done = eachRow(*select, take); !done)
        return fail(done.error());
    return rows;
}

} // namespace platform
