#pragma once
// The queries of a context over saved records: the objects of a fetch request (in order, limited and
// offset, loaded or left as faults, with prefetched relationships), their count, and the records that share
// a value, and aggregates over them. Fetch, count and aggregates share one SELECT of the matching records.
// Part of ManagedObjectContext, on its queue.

#include "platform/core/Error.h"
#include "platform/store/FetchRequest.h"
#include "platform/store/ManagedObject.h"
#include "platform/store/SqliteConnection.h"

#include <QByteArray>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <vector>

namespace platform {

class ManagedObjectContext;

class ContextQuery {
public:
    explicit ContextQuery(ManagedObjectContext& context) : m_context(context) {}

    Result<std::vector<ManagedObjectPtr>> fetch(const FetchRequest& request);
    Result<qsizetype> count(const FetchRequest& request);
    Result<bool> readsInOrder(const FetchRequest& request);
    Result<std::vector<qint64>> fetchKeys(const FetchRequest& request);
    Result<std::vector<ObjectID>> objectIDsSharingValue(const QString& entityName,
                                                        const QString& attributeName);
    Result<std::vector<std::vector<SqlValue>>> aggregate(const FetchRequest& request, const SqlTerm& columns,
                                                         const QByteArray& groupBy);
    Result<std::vector<std::vector<QVariant>>> attributeValues(const FetchRequest& request,
                                                               const QStringList& attributes);

private:
    struct Select {
        const EntityDescription* entity = nullptr;
        QByteArray sql;
        std::vector<SqlValue> bindings;
    };

    // "SELECT t0.Z_PK FROM <table> t0 [WHERE ...] [ORDER BY ...] [LIMIT ? OFFSET ?]" of the request, or the
    // same of whole rows (the key and every column), or of the given columns.
    Result<Select> selectKeys(const FetchRequest& request, bool ordered, bool wholeRows = false,
                              const SqlTerm* columns = nullptr) const;
    // The keys the SELECT answers, in order. With `rows` the SELECT is of whole rows: the objects not yet
    // read get their rows on the way, and every object is held there (the identity map keeps only what is
    // used).
    Result<std::vector<qint64>> keys(const Select& select, std::vector<ManagedObjectPtr>* rows = nullptr);
    // The keys of a later page of an ordered list (from `listKeysFromOffset` on), cut from the keys of the
    // whole list, which are read once for as long as the store is unchanged: the store walks past every
    // row before an offset, so that reading a long list page by page would cost its length for each page.
    // The same keys as the page's own SELECT, whose order ends in the key (no ties). In a read.
    Result<std::vector<qint64>> listPageKeys(const FetchRequest& request);
    // Runs the SELECT and hands each row to `take`, in order.
    VoidResult eachRow(const Select& select, const std::function<void(SqliteStatement&)>& take);
    // All the SELECT of the request depends on but its bound values (the key of the context's texts).
    static QByteArray shapeOf(const FetchRequest& request, bool ordered, bool wholeRows,
                              const SqlTerm* columns);
    // The SELECT and its bound values as one key (of the context's fetch memo).
    static QByteArray memoKeyOf(const Select& select);

    ManagedObjectContext& m_context;

public:
    // The first offset whose page is cut from the whole list's keys: up to there the pages read their own.
    static constexpr int listKeysFromOffset = 1000;
    // How many lists' keys a context keeps.
    static constexpr size_t keptLists = 4;
};

} // namespace platform
