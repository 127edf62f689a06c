/*
 * Builds query conditions as trees of nodes, reads them back and prints them as predicate text. A
 * factory fills a fresh node and then hands it to a Predicate, which holds it through a pointer to
 * const, so a finished tree doesn't change and copies of a Predicate share it. The named
 * comparisons all pass through compare(), and the operators pass through the compound factories.
 * The accessors read the root node only, and a walk over the tree goes through subpredicates().
 * format() is such a walk: it calls itself on each child and joins the results.
 */
#include "platform/store/Predicate.h"

#include <QDateTime>

namespace platform {

// One struct serves all three kinds, and kind says which fields count: constant for a constant;
// keyPath, op, value and options for a comparison; compound, apart and children for a compound.
// The other fields keep their defaults, so a reader must look at kind first.
struct Predicate::Node {
    enum class Kind { constant, comparison, compound } kind = Kind::constant;
    bool constant = true;
    QString keyPath;
    Operator op = Operator::equal;
    QVariant value;
    unsigned options = none;
    Compound compound = Compound::conjunction;
    // Set by unionPredicate alone. It changes neither the meaning nor the printed form, only how
    // the query may be answered.
    bool apart = false;
    std::vector<Predicate> children;
};

namespace {

// keyPath(), value() and subpredicates() return references, so for a node of another kind they
// need an empty object that outlives the call.
const std::vector<Predicate> noChildren;
const QString noKey;
const QVariant noValue;

// Lists are formatted item by item through the same function, so nested lists and absent items
// work too: the list of "a" and 2 prints as {"a", 2}.
QString formatValue(const QVariant& value) {
    // Both forms of absence print alike: a variant without a type, and one that has a type but no
    // value.
    if (!value.isValid() || value.isNull())
        return QStringLiteral("nil");
    switch (value.metaType().id()) {
    case QMetaType::QString:
        return QLatin1Char('"') + value.toString() + QLatin1Char('"');
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
        QStringList parts;
        for (const QVariant& item : value.toList())
            parts << formatValue(item);
        return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
    }
    case QMetaType::QDateTime:
        return QStringLiteral("CAST(%1)").arg(value.toDateTime().toString(Qt::ISODateWithMs));
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("YES") : QStringLiteral("NO");
    // Numbers end here in their usual text form. A type that QVariant can't turn into text prints
    // as nothing.
    default:
        return value.toString();
    }
}

QString operatorText(Predicate::Operator op) {
    switch (op) {
    case Predicate::Operator::equal:
        return QStringLiteral("==");
    case Predicate::Operator::notEqual:
        return QStringLiteral("!=");
    case Predicate::Operator::less:
        return QStringLiteral("<");
    case Predicate::Operator::lessOrEqual:
        return QStringLiteral("<=");
    case Predicate::Operator::greater:
        return QStringLiteral(">");
    case Predicate::Operator::greaterOrEqual:
        return QStringLiteral(">=");
    case Predicate::Operator::in:
        return QStringLiteral("IN");
    case Predicate::Operator::contains:
        return QStringLiteral("CONTAINS");
    case Predicate::Operator::beginsWith:
        return QStringLiteral("BEGINSWITH");
    case Predicate::Operator::endsWith:
        return QStringLiteral("ENDSWITH");
    }
    // Reached only by a number outside the enum. The switch has no default, so a compiler can warn
    // when a new operator is left out of it.
    return {};
}

} // namespace

// Shares the node of truePredicate(), so m_node is set even in a default-constructed Predicate and
// the accessors can follow it without a null test.
Predicate::Predicate() : Predicate(truePredicate()) {}

Predicate Predicate::truePredicate() {
    // Made on the first call and shared by every later one; the language runs this initialiser
    // once even when threads race to it. Sharing works because a Predicate sees its node as const.
    static const auto node = [] {
        auto made = std::make_shared<Node>();
        made->kind = Node::Kind::constant;
        made->constant = true;
        return made;
    }();
    return Predicate(node);
}

Predicate Predicate::falsePredicate() {
    static const auto node = [] {
        auto made = std::make_shared<Node>();
        made->kind = Node::Kind::constant;
        made->constant = false;
        return made;
    }();
    return Predicate(node);
}

// Stores what it is given and checks nothing: a wrong key path or a value that doesn't fit the
// attribute is reported only when SqlQueryBuilder compiles the predicate.
Predicate Predicate::compare(const QString& keyPath, Operator op, const QVariant& value, unsigned options) {
    auto node = std::make_shared<Node>();
    node->kind = Node::Kind::comparison;
    node->keyPath = keyPath;
    node->op = op;
    node->value = value;
    node->options = options;
    return Predicate(std::move(node));
}

Predicate Predicate::equal(const QString& keyPath, const QVariant& value, unsigned options) {
    return compare(keyPath, Operator::equal, value, options);
}

Predicate Predicate::notEqual(const QString& keyPath, const QVariant& value, unsigned options) {
    return compare(keyPath, Operator::notEqual, value, options);
}

Predicate Predicate::less(const QString& keyPath, const QVariant& value) {
    return compare(keyPath, Operator::less, value);
}

Predicate Predicate::lessOrEqual(const QString& keyPath, const QVariant& value) {
    return compare(keyPath, Operator::lessOrEqual, value);
}

Predicate Predicate::greater(const QString& keyPath, const QVariant& value) {
    return compare(keyPath, Operator::greater, value);
}

Predicate Predicate::greaterOrEqual(const QString& keyPath, const QVariant& value) {
    return compare(keyPath, Operator::greaterOrEqual, value);
}

Predicate Predicate::isNull(const QString& keyPath) {
    // An invalid variant stands for absence, so this prints as key == nil and compiles to IS NULL,
    // with no value to bind.
    return equal(keyPath, QVariant());
}

Predicate Predicate::isNotNull(const QString& keyPath) {
    return notEqual(keyPath, QVariant());
}

Predicate Predicate::in(const QString& keyPath, const QVariantList& values) {
    return compare(keyPath, Operator::in, QVariant(values));
}

Predicate Predicate::in(const QString& keyPath, const QStringList& values) {
    // Converted so that both overloads store a QVariantList. SqlQueryBuilder::listValue tests for
    // that very type before it takes its quick path for texts.
    QVariantList list;
    list.reserve(values.size());
    for (const QString& value : values)
        list.append(value);
    return in(keyPath, list);
}

Predicate Predicate::contains(const QString& keyPath, const QString& text, unsigned options) {
    return compare(keyPath, Operator::contains, text, options);
}

Predicate Predicate::beginsWith(const QString& keyPath, const QString& text, unsigned options) {
    return compare(keyPath, Operator::beginsWith, text, options);
}

Predicate Predicate::endsWith(const QString& keyPath, const QString& text, unsigned options) {
    return compare(keyPath, Operator::endsWith, text, options);
}

Predicate Predicate::andPredicate(const std::vector<Predicate>& subpredicates) {
    auto node = std::make_shared<Node>();
    node->kind = Node::Kind::compound;
    node->compound = Compound::conjunction;
    // Copies the vector, but each child copy only shares its node, so large subtrees aren't
    // duplicated. With no children the result holds for every record.
    node->children = subpredicates;
    return Predicate(std::move(node));
}

Predicate Predicate::orPredicate(const std::vector<Predicate>& subpredicates) {
    auto node = std::make_shared<Node>();
    node->kind = Node::Kind::compound;
    node->compound = Compound::disjunction;
    // With no children nothing can match, so an empty OR is the counterpart of falsePredicate().
    node->children = subpredicates;
    return Predicate(std::move(node));
}

Predicate Predicate::unionPredicate(const std::vector<Predicate>& subpredicates) {
    auto node = std::make_shared<Node>();
    node->kind = Node::Kind::compound;
    // Kept as an ordinary disjunction, so code that looks at compound() or format() treats it as
    // an OR; only searchesApart() tells the two apart.
    node->compound = Compound::disjunction;
    node->apart = true;
    node->children = subpredicates;
    return Predicate(std::move(node));
}

Predicate Predicate::notPredicate(const Predicate& predicate) {
    auto node = std::make_shared<Node>();
    node->kind = Node::Kind::compound;
    node->compound = Compound::negation;
    // A negation has exactly one child. format() takes the front child without testing for an
    // empty list, so this must stay true.
    node->children = {predicate};
    return Predicate(std::move(node));
}

bool Predicate::isConstant() const {
    return m_node->kind == Node::Kind::constant;
}
bool Predicate::constantValue() const {
    // Means something only when isConstant() holds: the field defaults to true, so a comparison or
    // a compound answers true here as well.
    return m_node->constant;
}
bool Predicate::isComparison() const {
    return m_node->kind == Node::Kind::comparison;
}
bool Predicate::isCompound() const {
    return m_node->kind == Node::Kind::compound;
}
const QString& Predicate::keyPath() const {
    // The reference points into the shared node, so it stays valid only while some Predicate still
    // holds that node.
    return isComparison() ? m_node->keyPath : noKey;
}
Predicate::Operator Predicate::op() const {
    // Not guarded by kind: a constant or a compound answers with the default, equal. Ask
    // isComparison() first; options() and compound() likewise fall back to their defaults.
    return m_node->op;
}
const QVariant& Predicate::value() const {
    return isComparison() ? m_node->value : noValue;
}
unsigned Predicate::options() const {
    return m_node->options;
}
Predicate::Compound Predicate::compound() const {
    return m_node->compound;
}
const std::vector<Predicate>& Predicate::subpredicates() const {
    // Empty for constants and comparisons, so a caller can loop over the result without asking for
    // the kind.
    return isCompound() ? m_node->children : noChildren;
}

bool Predicate::searchesApart() const {
    return isCompound() && m_node->apart;
}

QString Predicate::format() const {
    switch (m_node->kind) {
    case Node::Kind::constant:
        return m_node->constant ? QStringLiteral("TRUEPREDICATE") : QStringLiteral("FALSEPREDICATE");
    case Node::Kind::comparison: {
        QString op = operatorText(m_node->op);
        // The option bits become letters in a fixed order: contains with both options prints as
        // CONTAINS[cd].
        if (m_node->options) {
            op += QLatin1Char('[');
            if (m_node->options & caseInsensitive)
                op += QLatin1Char('c');
            if (m_node->options & diacriticInsensitive)
                op += QLatin1Char('d');
            op += QLatin1Char(']');
        }
        return m_node->keyPath + QLatin1Char(' ') + op + QLatin1Char(' ') + formatValue(m_node->value);
    }
    case Node::Kind::compound:
        break;
    }
    // Handled before the joins below, as a negation has a single child. The child is bracketed
    // whatever its kind.
    if (m_node->compound == Compound::negation)
        return QStringLiteral("NOT (") + m_node->children.front().format() + QLatin1Char(')');
    // An empty list would join to an empty text, so it prints as the constant it equals.
    if (m_node->children.empty())
        return m_node->compound == Compound::conjunction ? QStringLiteral("TRUEPREDICATE")
                                                         : QStringLiteral("FALSEPREDICATE");
    QStringList parts;
    for (const Predicate& child : m_node->children) {
        // Brackets go round an AND inside an OR, or an OR inside an AND, when it has several
        // parts: AND of x and (OR of y, z) prints as x AND (y OR z). A child of the same kind as
        // its parent needs none, because regrouping doesn't change the result.
        const bool wrap = child.isCompound() && child.compound() != Compound::negation &&
                          child.subpredicates().size() > 1 && child.compound() != m_node->compound;
        parts << (wrap ? QLatin1Char('(') + child.format() + QLatin1Char(')') : child.format());
    }
    return parts.join(m_node->compound == Compound::conjunction ? QStringLiteral(" AND ")
                                                                : QStringLiteral(" OR "));
}

Predicate operator&&(const Predicate& left, const Predicate& right) {
    // Chaining nests pairs: a && b && c is an AND of (a AND b) and c, which format() prints flat.
    // Unlike the built-in operator, this one evaluates both sides.
    return Predicate::andPredicate({left, right});
}

Predicate operator||(const Predicate& left, const Predicate& right) {
    // Makes the plain OR. A search by separate alternatives has to be asked for through
    // unionPredicate.
    return Predicate::orPredicate({left, right});
}

Predicate operator!(const Predicate& predicate) {
    return Predicate::notPredicate(predicate);
}

} // namespace platform
