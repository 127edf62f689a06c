/*
 * Turns predicates and sort descriptors into SQLite text with a ? for each value, plus the list of
 * values in the order of those marks. where() walks the tree through compile();
 * compileComparison() follows a key path across relationships, and leaf() writes the test on the
 * attribute reached. The SQL names the outermost table t0, so the statement around it must do the
 * same. When binders are recorded, bindAgain() can later fill the marks from another predicate of
 * the same shape, as described by appendShape(), without writing the SQL again. Errors travel back
 * as Results through every level.
 */
#include "platform/store/SqlQueryBuilder.h"

#include "platform/store/ObjectID.h"
#include "platform/store/StoreError.h"
#include "platform/store/TextFolding.h"
#include "platform/store/ValueTransformer.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <algorithm>
#include <charconv>

namespace platform {

namespace {

Error keyError(const EntityDescription& entity, const QString& key) {
    return Error(StoreError::invalidKeyPath, QStringLiteral("%1 has no key path %2").arg(entity.name(), key));
}

Error valueError(const AttributeDescription& attribute, const QVariant& value) {
    return Error(StoreError::invalidValue, QStringLiteral("a %1 value does not fit %2")
                                               .arg(QString::fromUtf8(value.typeName()), attribute.name));
}

// True for plain texts only. A stringList is stored as text too, but as a JSON array, so folding
// and collations must not be applied to it.
bool isText(const AttributeDescription& attribute) {
    return attribute.type == AttributeType::string;
}

// Returns the join table column that holds this record's key and puts the related record's column
// in other. When this side is the source, that is src and dst; from the far side it is the
// reverse.
QByteArray joinTableSides(const RelationshipDescription& relationship, QByteArray* other) {
    *other = relationship.joinSource ? QByteArray("dst") : QByteArray("src");
    return relationship.joinSource ? QByteArray("src") : QByteArray("dst");
}

} // namespace

QByteArray SqlQueryBuilder::nextAlias() {
    // Counts up before use, so a counter at zero gives t1 and leaves t0 to the outermost table.
    // Nested queries refer to the aliases around them, so a name must not come up twice in a
    // statement.
    return "t" + QByteArray::number(++m_aliases);
}

void SqlQueryBuilder::bind(std::vector<SqlValue>& bindings, SqlValue value, ValueBinder::Kind kind,
                           const AttributeDescription* attribute, unsigned options) {
    // One binder is recorded per bound value, in the same order, so both lists can be cut back to
    // the same length. The null flag is read here because the value is moved away below. The
    // binder keeps the attribute's address, so the description must outlive it.
    if (m_binders)
        m_binders->push_back(ValueBinder{kind, m_comparison, attribute, options, value.index() == 0});
    bindings.push_back(std::move(value));
}

namespace {

// The JSON array of the texts, written directly (a bulk write asks for lists of hundreds of identifiers
// batch after batch); nothing when an item is not a text whose UTF-8 form is exact (a lone surrogate), which
// the general path takes.
std::optional<QString> textListJson(const QVariantList& items) {
    // Two brackets, then two quotes and a comma per item: two texts of four characters reserve 16
    // and use 15. Escapes can need more, in which case the string simply grows.
    qsizetype length = 2;
    for (const QVariant& item : items) {
        if (item.metaType().id() != QMetaType::QString)
            return std::nullopt;
        length += item.toString().size() + 3;
    }
    QString json;
    json.reserve(length);
    json += u'[';
    for (const QVariant& item : items) {
        // More than the opening bracket means that an item has been written, so a comma is due.
        if (json.size() > 1)
            json += u',';
        json += u'"';
        const QString text = item.toString();
        // Most texts (identifiers) need nothing escaped and go in whole.
        const bool plain = std::all_of(text.cbegin(), text.cend(), [](QChar c) {
            // Surrogates count as not plain even when properly paired, because whether they pair
            // up is settled only in the slow loop.
            const char16_t code = c.unicode();
            return code >= 0x20 && code != u'"' && code != u'\\' && (code < 0xD800 || code > 0xDFFF);
        });
        if (plain) {
            json += text;
            json += u'"';
            continue;
        }
        for (const QChar c : text) {
            const char16_t code = c.unicode();
            // A proper pair is copied as it is. If the text has a lone surrogate anywhere, the
            // whole list is given up, not just this item.
            if (code >= 0xD800 && code <= 0xDFFF) {
                if (!text.isValidUtf16())
                    return std::nullopt;
                json += c;
            } else if (code == u'"' || code == u'\\') {
                json += u'\\';
                json += c;
            } else if (code < 0x20) {
                json += QStringLiteral("\\u%1").arg(int(code), 4, 16, QLatin1Char('0'));
            } else {
                json += c;
            }
        }
        json += u'"';
    }
    json += u']';
    return json;
}

} // namespace

// Packs the whole list into one JSON text, so the SQL needs a single ? however long the list is,
// and its wording doesn't depend on the number of items.
Result<SqlValue> SqlQueryBuilder::listValue(const AttributeDescription& attribute, const QVariant& value) {
    if (attribute.type == AttributeType::string && value.metaType().id() == QMetaType::QVariantList)
        if (auto json = textListJson(value.toList()))
            return SqlValue{std::move(*json)};
    QJsonArray array;
    for (const QVariant& item : value.toList()) {
        // Items are converted just as a single value would be, so that they compare with what the
        // column holds: true for a boolean attribute goes in as 1. One item that doesn't fit fails
        // the whole list.
        auto stored = storageValue(attribute, item);
        if (!stored)
            return fail(stored.error());
        std::visit(
            [&](const auto& v) {
                using V = std::decay_t<decltype(v)>;
                // The choice is made at compile time because a monostate can't be turned into a
                // QJsonValue; a plain if would have to compile each branch for every type.
                if constexpr (std::is_same_v<V, std::monostate>)
                    array.append(QJsonValue::Null);
                else if constexpr (std::is_same_v<V, qint64>)
                    array.append(QJsonValue(v));
                else if constexpr (std::is_same_v<V, double>)
                    array.append(QJsonValue(v));
                else if constexpr (std::is_same_v<V, QString>)
                    array.append(QJsonValue(v));
                else
                    array.append(QJsonValue(QString::fromLatin1(v.toBase64())));
            },
            *stored);
    }
    return SqlValue{QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact))};
}

namespace {

// The comparisons of the predicate in the order compile() meets them (a NOT compiles its first part only).
void appendComparisons(const Predicate& predicate, std::vector<const Predicate*>& comparisons) {
    // A constant takes no comparison number in compile(), so listing it here would shift the index
    // of every comparison after it.
    if (predicate.isConstant())
        return;
    if (!predicate.isCompound()) {
        // Points into the predicate's own tree, so the list is usable only while that predicate
        // lives.
        comparisons.push_back(&predicate);
        return;
    }
    const auto& children = predicate.subpredicates();
    if (predicate.compound() == Predicate::Compound::negation) {
        if (!children.empty())
            appendComparisons(children.front(), comparisons);
        return;
    }
    for (const Predicate& child : children)
        appendComparisons(child, comparisons);
}

} // namespace

void SqlQueryBuilder::appendNumber(QByteArray& key, qint64 number) {
    // The longest qint64 takes 20 characters with its sign, so the conversion can't run out of
    // room. to_chars adds no terminator, hence the explicit length.
    char digits[24];
    const auto written = std::to_chars(digits, digits + sizeof(digits), number);
    key.append(digits, qsizetype(written.ptr - digits));
}

// Writes what decides the wording of the SQL and leaves out the values themselves. For title ==
// "A" the key is C0,0,10,5: followed by the path in UTF-16 and a semicolon: operator 0, no
// options, Qt's type id 10 for QString, and a path of 5 units.
void SqlQueryBuilder::appendShape(const Predicate& predicate, QByteArray& key) {
    if (predicate.isConstant()) {
        key += predicate.constantValue() ? "T;" : "F;";
        return;
    }
    if (predicate.isCompound()) {
        const auto& children = predicate.subpredicates();
        // A union needs a letter of its own, since it compiles to different SQL than an OR with
        // the same children.
        key += predicate.compound() == Predicate::Compound::negation      ? 'N'
               : predicate.compound() == Predicate::Compound::conjunction ? 'A'
               : predicate.searchesApart()                                ? 'U'
                                                                          : 'O';
        appendNumber(key, qsizetype(children.size()));
        key += '(';
        for (const Predicate& child : children)
            appendShape(child, key);
        key += ')';
        return;
    }
    const QVariant& value = predicate.value();
    const bool null = !value.isValid() || value.isNull();
    key += 'C';
    appendNumber(key, int(predicate.op()));
    key += ',';
    appendNumber(key, predicate.options());
    key += ',';
    // The value's type counts because storageValue() accepts or refuses by type. Absent values
    // share -1, whatever their type, as they lead to a NULL test or a constant.
    appendNumber(key, null ? -1 : value.metaType().id());
    // An empty list compiles to the constant 0 and binds nothing, while any other list binds one
    // JSON text. That makes emptiness part of the shape and the number of items not.
    if (!null && predicate.op() == Predicate::Operator::in)
        key += value.toList().isEmpty() ? ",e" : ",l";
    key += ',';
    const QString& path = predicate.keyPath();
    // The length goes first, so a path that contains a comma or a semicolon can't be read as
    // another key. It counts UTF-16 units; the bytes appended below are twice as many.
    appendNumber(key, path.size());
    key += ':';
    key.append(reinterpret_cast<const char*>(path.utf16()), path.size() * qsizetype(sizeof(char16_t)));
    key += ';';
}

// Binds the values of this predicate in the order recorded for an earlier one. Both must have the
// same shape, because a binder knows its comparison only by position. On false the bindings may be
// partly filled, so the caller has to drop them and compile the predicate afresh.
bool SqlQueryBuilder::bindAgain(const std::vector<ValueBinder>& binders, const Predicate& predicate,
                                std::vector<SqlValue>& bindings) {
    // SQL made only of constants and NULL tests has no marks to fill, so the walk over the tree is
    // saved.
    if (binders.empty())
        return true;
    std::vector<const Predicate*> comparisons;
    appendComparisons(predicate, comparisons);
    for (const ValueBinder& binder : binders) {
        if (binder.comparison < 0 || size_t(binder.comparison) >= comparisons.size())
            return false;
        const QVariant& value = comparisons[size_t(binder.comparison)]->value();
        switch (binder.kind) {
        case ValueBinder::Kind::stored: {
            auto stored = storageValue(*binder.attribute, value);
            // Whether a value is stored as NULL can change the SQL itself: an invalid date has the
            // same type, and so the same shape, as a valid one, yet compileComparison() chooses
            // another form for it. A mismatch therefore needs a new compilation.
            if (!stored || (stored->index() == 0) != binder.null)
                return false;
            bindings.push_back(std::move(*stored));
            break;
        }
        case ValueBinder::Kind::folded:
            // Folds with the recorded options, the same bits that leaf() wrote into the SQL as a
            // number.
            bindings.push_back(TextFolding::fold(value.toString(), binder.options));
            break;
        case ValueBinder::Kind::text:
            bindings.push_back(value.toString());
            break;
        case ValueBinder::Kind::list: {
            auto list = listValue(*binder.attribute, value);
            if (!list)
                return false;
            bindings.push_back(std::move(*list));
            break;
        }
        case ValueBinder::Kind::objectKey:
            // The object key was bound without a conversion that could fail, so the type is tested
            // here before the value is read as an ObjectID.
            if (value.metaType() != QMetaType::fromType<ObjectID>())
                return false;
            bindings.push_back(value.value<ObjectID>().primaryKey());
            break;
        }
    }
    return true;
}

// Gives a condition on t0 that holds when one of the named attributes equals one of the texts.
// Each attribute gets its own SELECT with its own ?, joined by UNION ALL; a record found twice
// does no harm, since IN asks only whether the key is present.
Result<SqlTerm> SqlQueryBuilder::amongTexts(const EntityDescription& entity, const QStringList& attributes,
                                            const QStringList& texts) {
    // The texts go in as one JSON array (as an IN list's), walked once per column. An IN list of as many
    // values is first sorted into a temporary index, for each column, which cost a bulk write about five
    // times what the searches cost. CROSS JOIN keeps the array the outer loop whatever the statistics say of
    // a column of mostly absent values.
    QByteArray searches;
    const AttributeDescription* text = nullptr;
    for (const QString& name : attributes) {
        const int index = entity.attributeIndex(name);
        // Names are checked before the empty case below, so an unknown or non-text attribute fails
        // even when there are no texts to look for.
        if (index < 0 || entity.attributes()[size_t(index)].type != AttributeType::string)
            return fail(keyError(entity, name));
        text = &entity.attributes()[size_t(index)];
        if (!searches.isEmpty())
            searches += " UNION ALL ";
        searches += "SELECT a.Z_PK FROM json_each(?) j CROSS JOIN " + entity.tableName() + " a WHERE a." +
                    EntityDescription::quoted(name) + " = j.value";
    }
    // With no attributes or no texts nothing can match, so the term is the constant 0 and binds
    // nothing.
    if (!text || texts.isEmpty())
        return SqlTerm{"0", {}};
    QVariantList items;
    items.reserve(texts.size());
    for (const QString& item : texts)
        items.append(item);
    // The loop let only string attributes through, so the last one seen can stand for all of them
    // in the conversion.
    auto list = listValue(*text, items);
    if (!list)
        return fail(list.error());
    // The same JSON text is repeated once per attribute, to match the one ? in each SELECT.
    return SqlTerm{"t0.Z_PK IN (" + searches + ")", std::vector<SqlValue>(size_t(attributes.size()), *list)};
}

// Converts a value to the form its column stores. Absent values become NULL for every attribute
// type, and a value of an unsuitable type gives an error.
Result<SqlValue> SqlQueryBuilder::storageValue(const AttributeDescription& attribute, const QVariant& value) {
    if (!value.isValid() || value.isNull())
        return SqlValue{};
    const int type = value.metaType().id();
    switch (attribute.type) {
    case AttributeType::string:
        // Numbers are refused here although QVariant could write them as text: 5 is an error for a
        // string attribute, not "5".
        if (type == QMetaType::QString || type == QMetaType::QByteArray || type == QMetaType::QChar)
            return SqlValue{value.toString()};
        break;
    case AttributeType::integer64:
    case AttributeType::boolean: {
        if (type == QMetaType::Bool)
            return SqlValue{qint64(value.toBool() ? 1 : 0)};
        bool ok = false;
        const qint64 number = value.toLongLong(&ok);
        // toLongLong() also reads digits out of a text, so ok alone would let the string "12"
        // through; the type test keeps it out. The double case below does the same.
        if (ok && type != QMetaType::QString)
            return SqlValue{number};
        break;
    }
    case AttributeType::doubleType: {
        bool ok = false;
        const double number = value.toDouble(&ok);
        if (ok && type != QMetaType::QString)
            return SqlValue{number};
        break;
    }
    case AttributeType::date:
        if (type == QMetaType::QDateTime) {
            const QDateTime date = value.toDateTime();
            // An invalid date carries no moment in time, so it is stored as absent. Valid dates
            // become whole milliseconds since the epoch, so one second after it is 1000, and
            // number order is time order.
            if (!date.isValid())
                return SqlValue{};
            return SqlValue{qint64(date.toMSecsSinceEpoch())};
        }
        break;
    case AttributeType::binary:
        if (type == QMetaType::QByteArray)
            return SqlValue{value.toByteArray()};
        break;
    case AttributeType::stringList:
        if (type == QMetaType::QStringList || type == QMetaType::QVariantList) {
            // An empty list is stored as [], not as NULL, so it stays distinct from an absent one.
            const QJsonArray array = QJsonArray::fromStringList(value.toStringList());
            return SqlValue{QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact))};
        }
        break;
    case AttributeType::transformable: {
        auto transformer = ValueTransformer::valueTransformer(attribute.valueTransformerName);
        if (!transformer)
            return fail(
                Error(StoreError::invalidValue,
                      QStringLiteral("no value transformer named %1").arg(attribute.valueTransformerName)));
        const QByteArray data = transformer->transformedValue(value);
        // A null byte array from the transformer means absent. An empty one that isn't null goes
        // in as an empty blob.
        if (data.isNull())
            return SqlValue{};
        return SqlValue{data};
    }
    }
    // The breaks above all lead here: the value's type didn't suit the attribute.
    return fail(valueError(attribute, value));
}

Result<CompiledClause> SqlQueryBuilder::where(const EntityDescription& entity, const Predicate& predicate) {
    CompiledClause clause;
    // The bindings fill up as the text is written. If compilation fails, the half-made clause is
    // dropped and only the error goes back.
    auto sql = compile(entity, "t0", predicate, clause.bindings);
    if (!sql)
        return fail(sql.error());
    clause.sql = *sql;
    return clause;
}

// Compiles a subtree against the given alias and appends its values to bindings. Children are
// visited from left to right, and their SQL is joined in the same order, which keeps the n-th
// value with the n-th ?. Two alternatives A and B give ((A) OR (B)), so no part depends on the
// operator precedence around it.
Result<QByteArray> SqlQueryBuilder::compile(const EntityDescription& entity, const QByteArray& alias,
                                            const Predicate& predicate, std::vector<SqlValue>& bindings) {
    // Written as 1 and 0, which SQLite takes as true and false wherever a condition may stand.
    if (predicate.isConstant())
        return predicate.constantValue() ? QByteArray("1") : QByteArray("0");
    if (predicate.isCompound()) {
        const auto& children = predicate.subpredicates();
        if (predicate.compound() == Predicate::Compound::negation) {
            if (children.empty())
                return QByteArray("0");
            auto inner = compile(entity, alias, children.front(), bindings);
            if (!inner)
                return inner;
            return "NOT (" + *inner + ")";
        }
        const bool conjunction = predicate.compound() == Predicate::Compound::conjunction;
        // Tested before the union branch, so compileUnion() gets at least one alternative and
        // doesn't build an empty IN ().
        if (children.empty())
            return conjunction ? QByteArray("1") : QByteArray("0");
        if (predicate.searchesApart())
            return compileUnion(entity, alias, children, bindings);
        QByteArray out = "(";
        for (size_t i = 0; i < children.size(); ++i) {
            auto part = compile(entity, alias, children[i], bindings);
            if (!part)
                return part;
            if (i > 0)
                out += conjunction ? " AND " : " OR ";
            out += "(" + *part + ")";
        }
        return out + ")";
    }
    // Every comparison takes the next number, even one that binds nothing, and bind() stamps it on
    // its binders. bindAgain() uses it as an index into the list from appendComparisons(), so both
    // walks must visit the comparisons in the same order.
    m_comparison = m_comparisons++;
    // series.id becomes the steps series and id. An empty path gives one empty step, which
    // compileComparison() refuses.
    const QStringList keys = predicate.keyPath().split(QLatin1Char('.'));
    return compileComparison(entity, alias, keys, predicate, bindings);
}

// Each alternative selects the keys it matches in a query of its own, where it can use its column's index;
// the row matches when its key is among them, which is what the OR of the alternatives means for it.
Result<QByteArray> SqlQueryBuilder::compileUnion(const EntityDescription& entity, const QByteArray& alias,
                                                 const std::vector<Predicate>& alternatives,
                                                 std::vector<SqlValue>& bindings) {
    QByteArray searches;
    for (const Predicate& alternative : alternatives) {
        // The alternative is compiled against an alias of its own, not the outer one, so its query
        // doesn't refer to the outer row and can run by itself.
        const QByteArray own = nextAlias();
        auto condition = compile(entity, own, alternative, bindings);
        if (!condition)
            return condition;
        if (!searches.isEmpty())
            searches += " UNION ALL ";
        searches +=
            "SELECT " + own + ".Z_PK FROM " + entity.tableName() + " " + own + " WHERE (" + *condition + ")";
    }
    // For two alternatives on t0 the result reads t0.Z_PK IN (SELECT t1.Z_PK ... UNION ALL SELECT
    // t2.Z_PK ...). A record matched by both is listed twice, which IN doesn't mind.
    return alias + ".Z_PK IN (" + searches + ")";
}

// A comparison along a key path: to-one steps become scalar subqueries (an absent related record gives
// NULL), a to-many step becomes EXISTS over the related records (ANY).
Result<QByteArray> SqlQueryBuilder::compileComparison(const EntityDescription& entity,
                                                      const QByteArray& alias, const QStringList& keys,
                                                      const Predicate& predicate,
                                                      std::vector<SqlValue>& bindings) {
    if (keys.isEmpty() || keys.front().isEmpty())
        return fail(keyError(entity, predicate.keyPath()));
    // A to-many first step: ANY related record matches the rest of the path.
    const int firstRelationship = entity.relationshipIndex(keys.front());
    if (firstRelationship >= 0 && entity.relationship(firstRelationship).toMany) {
        const RelationshipDescription& relationship = entity.relationship(firstRelationship);
        const EntityDescription& destination = m_model.entity(relationship.destination);
        const QStringList rest = keys.mid(1);
        // A to-many relationship alone has no value to compare, so the path must go on to a key of
        // the related record.
        if (rest.isEmpty())
            return fail(keyError(entity, predicate.keyPath()));
        const QByteArray d = nextAlias();
        // Compiles the rest of the path against the related table, so a further to-many step nests
        // another EXISTS. The text put around the result has no ? of its own, so the order of the
        // bindings holds.
        auto condition = compileComparison(destination, d, rest, predicate, bindings);
        if (!condition)
            return condition;
        // The link rows sit in a table of their own: one column is matched with this record's key,
        // the other leads to the related record.
        if (relationship.storage == RelationshipDescription::Storage::joinTable) {
            QByteArray other;
            const QByteArray mine = joinTableSides(relationship, &other);
            const QByteArray j = nextAlias();
            return "EXISTS (SELECT 1 FROM " + relationship.joinTable + " " + j + " JOIN " +
                   destination.tableName() + " " + d + " ON " + d + ".Z_PK = " + j + "." + other + " WHERE " +
                   j + "." + mine + " = " + alias + ".Z_PK AND (" + *condition + "))";
        }
        // Without a join table the related record itself holds the link, in the column named after
        // the inverse relationship.
        const QByteArray column =
            EntityDescription::quoted(destination.relationship(relationship.inverse).name);
        return "EXISTS (SELECT 1 FROM " + destination.tableName() + " " + d + " WHERE " + d + "." + column +
               " = " + alias + ".Z_PK AND (" + *condition + "))";
    }
    // One to-one step and an attribute that must equal a value: the records whose related record has it,
    // found through the related table and the index of the foreign key column. (The scalar subquery below
    // would be run for every record of the table.) Equal in every case: no related record never matches.
    if (keys.size() == 2 && predicate.op() == Predicate::Operator::equal && predicate.value().isValid() &&
        !predicate.value().isNull()) {
        const int relationshipIndex = entity.relationshipIndex(keys.front());
        const int attributeIndex = relationshipIndex >= 0 && !entity.relationship(relationshipIndex).toMany
                                       ? m_model.entity(entity.relationship(relationshipIndex).destination)
                                             .attributeIndex(keys.back())
                                       : -1;
        // The index is -1 when the first step isn't a to-one relationship or the second isn't an
        // attribute. Such paths go on to the general code below, which handles or refuses them.
        if (attributeIndex >= 0) {
            const RelationshipDescription& relationship = entity.relationship(relationshipIndex);
            const EntityDescription& destination = m_model.entity(relationship.destination);
            const QByteArray d = nextAlias();
            // Marks where this comparison's values begin, both to inspect them and to take them
            // back.
            const size_t bound = bindings.size();
            auto condition = leaf(d + "." + EntityDescription::quoted(keys.back()),
                                  destination.attribute(attributeIndex), predicate, bindings);
            if (!condition)
                return condition;
            // A value the store keeps as NULL would match the records without a related record too.
            const bool nullBound = std::any_of(bindings.begin() + qsizetype(bound), bindings.end(),
                                               [](const SqlValue& v) { return v.index() == 0; });
            if (!nullBound)
                return alias + "." + EntityDescription::quoted(keys.front()) + " IN (SELECT " + d +
                       ".Z_PK FROM " + destination.tableName() + " " + d + " WHERE " + *condition + ")";
            // The general path below calls leaf() again and binds the value a second time, so the
            // first attempt has to go or there would be more values than marks. Binders are cut to
            // the same length, which relies on the two lists having grown together.
            bindings.resize(bound);
            if (m_binders)
                m_binders->resize(bound);
        }
    }
    // Only to-one steps and an attribute, or a to-one relationship alone (a NULL test on it).
    if (keys.size() == 1) {
        const int relationshipIndex = entity.relationshipIndex(keys.front());
        // A to-many relationship returned earlier, so this one is to-one and its column holds the
        // related record's key. Besides a NULL test it can be compared with an ObjectID, but only
        // for equal or not equal; everything else is a key path error.
        if (relationshipIndex >= 0) {
            const QByteArray column = alias + "." + EntityDescription::quoted(keys.front());
            const QVariant& value = predicate.value();
            const bool null = !value.isValid() || value.isNull();
            if (null && predicate.op() == Predicate::Operator::equal)
                return column + " IS NULL";
            if (null && predicate.op() == Predicate::Operator::notEqual)
                return column + " IS NOT NULL";
            if (value.metaType() == QMetaType::fromType<ObjectID>()) {
                bind(bindings, value.value<ObjectID>().primaryKey(), ValueBinder::Kind::objectKey);
                if (predicate.op() == Predicate::Operator::equal)
                    return column + " IS ?";
                if (predicate.op() == Predicate::Operator::notEqual)
                    return column + " IS NOT ?";
            }
            return fail(keyError(entity, predicate.keyPath()));
        }
    }
    // Filled in by scalarPath() when it succeeds, so it may be followed only after the check on
    // column.
    const AttributeDescription* attribute = nullptr;
    auto column = scalarPath(entity, alias, keys, &attribute);
    if (!column)
        return column;
    return leaf(*column, *attribute, predicate, bindings);
}

// Writes an expression for the single value at the end of a path and reports its attribute. For
// series.name on t0 that is (SELECT t1.name FROM the related table t1 WHERE t1.Z_PK = t0.series);
// longer paths nest further. The expression contains no ?, which leaf() counts on when it uses the
// column twice.
Result<QByteArray> SqlQueryBuilder::scalarPath(const EntityDescription& entity, const QByteArray& alias,
                                               const QStringList& keys,
                                               const AttributeDescription** attribute) {
    if (keys.size() == 1) {
        const int index = entity.attributeIndex(keys.front());
        if (index < 0)
            return fail(keyError(entity, keys.front()));
        *attribute = &entity.attribute(index);
        return alias + "." + EntityDescription::quoted(keys.front());
    }
    const int relationshipIndex = entity.relationshipIndex(keys.front());
    // A scalar subquery yields one value, so a to-many step can't be expressed here. orderBy()
    // comes through here as well, so sorting across such a step fails with the same error.
    if (relationshipIndex < 0 || entity.relationship(relationshipIndex).toMany)
        return fail(keyError(entity, keys.join(QLatin1Char('.'))));
    const RelationshipDescription& relationship = entity.relationship(relationshipIndex);
    const EntityDescription& destination = m_model.entity(relationship.destination);
    const QByteArray d = nextAlias();
    auto inner = scalarPath(destination, d, keys.mid(1), attribute);
    if (!inner)
        return inner;
    return "(SELECT " + *inner + " FROM " + destination.tableName() + " " + d + " WHERE " + d +
           ".Z_PK = " + alias + "." + EntityDescription::quoted(relationship.name) + ")";
}

// Writes the test of one column expression against the predicate's value and binds at most one
// value. The column may appear several times in the text, so it must not contain a ? itself.
Result<QByteArray> SqlQueryBuilder::leaf(const QByteArray& column, const AttributeDescription& attribute,
                                         const Predicate& predicate, std::vector<SqlValue>& bindings) {
    using Op = Predicate::Operator;
    const QVariant& value = predicate.value();
    const bool null = !value.isValid() || value.isNull();
    // Only the two known bits are kept, since the number is written into the SQL and recorded for
    // bindAgain().
    const unsigned options =
        predicate.options() & (Predicate::caseInsensitive | Predicate::diacriticInsensitive);

    switch (predicate.op()) {
    case Op::equal:
    case Op::notEqual: {
        const bool equal = predicate.op() == Op::equal;
        if (null)
            return column + (equal ? " IS NULL" : " IS NOT NULL");
        // Only text attributes are folded; for other types the options have no effect and the
        // plain comparison below is used. The value is folded once here, and sv_match gets the
        // option bits along with the column.
        if (options && isText(attribute)) {
            bind(bindings, TextFolding::fold(value.toString(), options), ValueBinder::Kind::folded, nullptr,
                 options);
            const QByteArray test = "sv_match(" + column + ", ?, 0, " + QByteArray::number(options) + ")";
            return equal ? test : "NOT " + test;
        }
        auto stored = storageValue(attribute, value);
        if (!stored)
            return fail(stored.error());
        bind(bindings, *stored, ValueBinder::Kind::stored, &attribute);
        // IS / IS NOT never give NULL: an absent value is unequal to every value, as predicates expect.
        return column + (equal ? " IS ?" : " IS NOT ?");
    }
    case Op::less:
    case Op::lessOrEqual:
    case Op::greater:
    case Op::greaterOrEqual: {
        // Nothing is less or greater than an absent value, so no record matches.
        if (null)
            return QByteArray("0");
        auto stored = storageValue(attribute, value);
        if (!stored)
            return fail(stored.error());
        bind(bindings, *stored, ValueBinder::Kind::stored, &attribute);
        const char* op = predicate.op() == Op::less          ? " < ?"
                         : predicate.op() == Op::lessOrEqual ? " <= ?"
                         : predicate.op() == Op::greater     ? " > ?"
                                                             : " >= ?";
        // Comparing NULL with a number gives NULL, and NOT of that is still NULL, which would drop
        // the record from a negated condition as well. The extra test makes the result plainly
        // false, so its negation is true.
        return "(" + column + " IS NOT NULL AND " + column + op + ")";
    }
    case Op::in: {
        // Covers an absent value too, as that converts to an empty list. appendShape() marks empty
        // lists for this reason: here the SQL has no ?.
        if (value.toList().isEmpty())
            return QByteArray("0");
        auto list = listValue(attribute, value);
        if (!list)
            return fail(list.error());
        bind(bindings, *list, ValueBinder::Kind::list, &attribute);
        // json_each turns the one bound text back into rows, so a list of three and a list of
        // three hundred use the same statement.
        return "(" + column + " IS NOT NULL AND " + column + " IN (SELECT value FROM json_each(?)))";
    }
    case Op::contains:
    case Op::beginsWith:
    case Op::endsWith: {
        if (null)
            return QByteArray("0");
        // Looks for an item equal to the whole text, so "art" doesn't find "party", and the
        // options play no part. json_valid goes first because json_each raises an error on text
        // that isn't JSON.
        if (attribute.type == AttributeType::stringList && predicate.op() == Op::contains) {
            bind(bindings, value.toString(), ValueBinder::Kind::text);
            return "(" + column + " IS NOT NULL AND json_valid(" + column +
                   ") AND EXISTS (SELECT 1 FROM json_each(" + column + ") WHERE value = ?))";
        }
        // Other types can't be searched as text, and a string list allows only contains, so
        // beginsWith on one ends here with an error.
        if (!isText(attribute))
            return fail(valueError(attribute, value));
        bind(bindings, TextFolding::fold(value.toString(), options), ValueBinder::Kind::folded, nullptr,
             options);
        // The number tells sv_match which test to make: 1 for contains, 2 for beginsWith, 3 for
        // endsWith; equality above uses 0. The numbers have to agree with that function, which
        // must be registered with SQLite before the statement is prepared.
        const int operation = predicate.op() == Op::contains ? 1 : predicate.op() == Op::beginsWith ? 2 : 3;
        return "sv_match(" + column + ", ?, " + QByteArray::number(operation) + ", " +
               QByteArray::number(options) + ")";
    }
    }
    return QByteArray("0");
}

// Builds the list that follows ORDER BY, with t0 as the outermost table as in where(). Keys may
// cross to-one relationships, and the first key that can't be resolved fails the whole list.
Result<QByteArray> SqlQueryBuilder::orderBy(const EntityDescription& entity,
                                            const std::vector<SortDescriptor>& sorts) {
    QByteArray out;
    for (const SortDescriptor& sort : sorts) {
        const AttributeDescription* attribute = nullptr;
        auto column = scalarPath(entity, "t0", sort.key.split(QLatin1Char('.')), &attribute);
        if (!column)
            return column;
        QByteArray term = *column;
        // Collations matter only for texts, and the standard comparison adds none. SV_NOCASE and
        // SV_STANDARD aren't built into SQLite, so the connection must have them registered before
        // such a statement is prepared.
        if (isText(*attribute)) {
            if (sort.comparison == SortDescriptor::Comparison::caseInsensitive)
                term += " COLLATE SV_NOCASE";
            else if (sort.comparison == SortDescriptor::Comparison::localizedStandard)
                term += " COLLATE SV_STANDARD";
        }
        term += sort.ascending ? " ASC" : " DESC";
        if (!out.isEmpty())
            out += ", ";
        out += term;
    }
    if (!out.isEmpty())
        out += ", ";
    // Records that tie on every key are ordered by their own key, which gives the same order on
    // each run. It also means the result is never empty: with no sorts it is just t0.Z_PK ASC.
    out += "t0.Z_PK ASC";
    return out;
}

} // namespace platform
