#pragma once
// Compiles predicates and sort descriptors of one entity into SQL clauses with bound parameters. Every
// name in the SQL comes from the model; every value from outside is a bound parameter.

#include "platform/core/Error.h"
#include "platform/store/ObjectModel.h"
#include "platform/store/Predicate.h"
#include "platform/store/SortDescriptor.h"
#include "platform/store/SqliteConnection.h"

#include <QByteArray>
#include <vector>

namespace platform {

struct CompiledClause {
    QByteArray sql;
    std::vector<SqlValue> bindings;
};

class SqlQueryBuilder {
public:
    explicit SqlQueryBuilder(const ObjectModel& model) : m_model(model) {}

    // A condition on the rows of the entity's table under the alias t0.
    Result<CompiledClause> where(const EntityDescription& entity, const Predicate& predicate);
    // The ORDER BY terms (without the keywords), ending with the primary key for a stable order.
    Result<QByteArray> orderBy(const EntityDescription& entity, const std::vector<SortDescriptor>& sorts);

    // The value as the store keeps it for the attribute; invalidValue when it does not fit.
    static Result<SqlValue> storageValue(const AttributeDescription& attribute, const QVariant& value);

private:
    struct Path;
    Result<QByteArray> compile(const EntityDescription& entity, const QByteArray& alias,
                               const Predicate& predicate, std::vector<SqlValue>& bindings);
    Result<QByteArray> compileUnion(const EntityDescription& entity, const QByteArray& alias,
                                    const std::vector<Predicate>& alternatives, std::vector<SqlValue>& bindings);
    Result<QByteArray> compileComparison(const EntityDescription& entity, const QByteArray& alias,
                                         const QStringList& keys, const Predicate& predicate,
                                         std::vector<SqlValue>& bindings);
    Result<QByteArray> leaf(const QByteArray& column, const AttributeDescription& attribute,
                            const Predicate& predicate, std::vector<SqlValue>& bindings);
    Result<QByteArray> scalarPath(const EntityDescription& entity, const QByteArray& alias,
                                  const QStringList& keys, const AttributeDescription** attribute);
    QByteArray nextAlias();

    const ObjectModel& m_model;
    int m_aliases = 0;
};

} // namespace platform
