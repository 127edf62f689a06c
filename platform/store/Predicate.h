#pragma once
// A store query condition as a small typed tree: comparisons of a key path with a value, NULL tests,
// membership (IN), text tests (CONTAINS, BEGINSWITH, ENDSWITH, with case and diacritic options), and
// AND, OR, NOT. The store compiles it to SQL with bound parameters; key paths are checked against the
// model, and values never become SQL text.
//
// Key paths: an attribute ("title"), a to-one relationship followed by a key ("series.id"), or a to-many
// relationship followed by a key ("tagList.id"), which holds when ANY related record matches.
// Comparison with an absent value (an invalid QVariant) is a NULL test. "!=" holds for absent values.

#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <vector>

namespace platform {

class Predicate {
public:
    enum class Operator {
        equal,
        notEqual,
        less,
        lessOrEqual,
        greater,
        greaterOrEqual,
        in,
        contains,
        beginsWith,
        endsWith
    };
    enum class Compound { conjunction, disjunction, negation };
    enum Option : unsigned { none = 0, caseInsensitive = 1, diacriticInsensitive = 2 };

    // The predicate that holds for every record (an empty AND).
    Predicate();

    static Predicate truePredicate();
    static Predicate falsePredicate();

    static Predicate compare(const QString& keyPath, Operator op, const QVariant& value,
                             unsigned options = none);
    // The key's value equals the value; with an absent value, the key's value is absent.
    static Predicate equal(const QString& keyPath, const QVariant& value, unsigned options = none);
    static Predicate notEqual(const QString& keyPath, const QVariant& value, unsigned options = none);
    static Predicate less(const QString& keyPath, const QVariant& value);
    static Predicate lessOrEqual(const QString& keyPath, const QVariant& value);
    static Predicate greater(const QString& keyPath, const QVariant& value);
    static Predicate greaterOrEqual(const QString& keyPath, const QVariant& value);
    static Predicate isNull(const QString& keyPath);
    static Predicate isNotNull(const QString& keyPath);
    // The key's value is one of the values. An empty list matches nothing.
    static Predicate in(const QString& keyPath, const QVariantList& values);
    static Predicate in(const QString& keyPath, const QStringList& values);
    // Text tests; on a text-list attribute "contains" tests membership of the whole text.
    static Predicate contains(const QString& keyPath, const QString& text, unsigned options = none);
    static Predicate beginsWith(const QString& keyPath, const QString& text, unsigned options = none);
    static Predicate endsWith(const QString& keyPath, const QString& text, unsigned options = none);

    static Predicate andPredicate(const std::vector<Predicate>& subpredicates);
    static Predicate orPredicate(const std::vector<Predicate>& subpredicates);
    // The same OR (it matches, reads and inspects as orPredicate), which the store answers as the union of
    // the records each subpredicate matches on its own. For alternatives that each have an index of their
    // own (identifiers in several columns): SQLite answers one OR over such columns by reading the whole
    // table whenever a column's statistics promise no selective index (a column of mostly absent values).
    static Predicate unionPredicate(const std::vector<Predicate>& subpredicates);
    static Predicate notPredicate(const Predicate& predicate);

    // A readable form in the usual predicate syntax, e.g. id == "A" OR isbn10 == "A".
    QString format() const;

    // Inspection, for the compiler and tests.
    bool isConstant() const;
    bool constantValue() const;
    bool isComparison() const;
    bool isCompound() const;
    const QString& keyPath() const;
    Operator op() const;
    const QVariant& value() const;
    unsigned options() const;
    Compound compound() const;
    const std::vector<Predicate>& subpredicates() const;
    // A disjunction made by unionPredicate.
    bool searchesApart() const;

    struct Node;

private:
    explicit Predicate(std::shared_ptr<const Node> node) : m_node(std::move(node)) {}
    std::shared_ptr<const Node> m_node;
};

// AND binds before OR, as in the format syntax: a && b || c is (a AND b) OR c.
Predicate operator&&(const Predicate& left, const Predicate& right);
Predicate operator||(const Predicate& left, const Predicate& right);
Predicate operator!(const Predicate& predicate);

} // namespace platform
