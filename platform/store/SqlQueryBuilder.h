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
    // How one bound value of a compiled predicate is made from the value of one of its comparisons: the
    // clause compiled for a predicate is bound again to the values of any predicate of the same shape.
    struct ValueBinder {
        enum class Kind { stored, folded, text, list, objectKey };
        Kind kind = Kind::stored;
        int comparison = 0; // the comparison's place among the predicate's comparisons, depth first
        const AttributeDescription* attribute = nullptr; // stored, list
        unsigned options = 0;                            // folded
        bool null = false; // the value bound was NULL (a clause may read such a value otherwise)
    };

    explicit SqlQueryBuilder(const ObjectModel& model) : m_model(model) {}

    // From now on where() notes in `binders` how each value it binds was made (one binder per binding).
    void recordBinders(std::vector<ValueBinder>* binders) { m_binders = binders; }
    // Appends to `key` all a compiled predicate depends on but its bound values: the tree, the key paths,
    // operators and options, and of each value whether it is absent, its type, and of a list whether it
    // is empty. Every part is closed or prefixed with its length, so that two shapes never run together.
    static void appendShape(const Predicate& predicate, QByteArray& key);
    // Appends the number's decimal digits (as QByteArray::number writes them) without a text of its own:
    // a shape key is made for every query, of a dozen numbers or more.
    static void appendNumber(QByteArray& key, qint64 number);
    // Appends the values of `predicate`, whose shape is that of the predicate the binders were recorded
    // for; false when a value does not fit that clause (then the predicate must be compiled).
    static bool bindAgain(const std::vector<ValueBinder>& binders, const Predicate& predicate,
                          std::vector<SqlValue>& bindings);

    // A condition on the rows of the entity's table under the alias t0.
    Result<CompiledClause> where(const EntityDescription& entity, const Predicate& predicate);
    // The ORDER BY terms (without the keywords), ending with the primary key for a stable order.
    Result<QByteArray> orderBy(const EntityDescription& entity, const std::vector<SortDescriptor>& sorts);

    // The value as the store keeps it for the attribute; invalidValue when it does not fit.
    static Result<SqlValue> storageValue(const AttributeDescription& attribute, const QVariant& value);

    // A condition on the rows of the entity's table under the alias t0: the rows whose text in any of the
    // attributes equals one of the texts, as the union of IN predicates on them matches; invalidKeyPath
    // for a name that is not a text attribute of the entity. Made for long lists (a batch of a bulk write):
    // each column's index is searched for each text, and the rows are read by key.
    static Result<SqlTerm> amongTexts(const EntityDescription& entity, const QStringList& attributes,
                                      const QStringList& texts);

private:
    struct Path;
    Result<QByteArray> compile(const EntityDescription& entity, const QByteArray& alias,
                               const Predicate& predicate, std::vector<SqlValue>& bindings);
    Result<QByteArray> compileUnion(const EntityDescription& entity, const QByteArray& alias,
                                    const std::vector<Predicate>& alternatives,
                                    std::vector<SqlValue>& bindings);
    Result<QByteArray> compileComparison(const EntityDescription& entity, const QByteArray& alias,
                                         const QStringList& keys, const Predicate& predicate,
                                         std::vector<SqlValue>& bindings);
    Result<QByteArray> leaf(const QByteArray& column, const AttributeDescription& attribute,
                            const Predicate& predicate, std::vector<SqlValue>& bindings);
    Result<QByteArray> scalarPath(const EntityDescription& entity, const QByteArray& alias,
                                  const QStringList& keys, const AttributeDescription** attribute);
    QByteArray nextAlias();
    void bind(std::vector<SqlValue>& bindings, SqlValue value, ValueBinder::Kind kind,
              const AttributeDescription* attribute = nullptr, unsigned options = 0);
    // An IN list's values as the store keeps them, one JSON array.
    static Result<SqlValue> listValue(const AttributeDescription& attribute, const QVariant& value);

    const ObjectModel& m_model;
    int m_aliases = 0;
    std::vector<ValueBinder>* m_binders = nullptr;
    int m_comparisons = 0; // comparisons compiled so far
    int m_comparison = 0;  // the one being compiled
};

} // namespace platform
