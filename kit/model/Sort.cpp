/*
 * Turns sort rules into display text and into JSON, and reads them back. Encoding goes from list
 * to array to compact bytes. Decoding checks in turn the JSON syntax, the outer array, then each
 * rule's object shape and its two integers, and reports the first check that fails as a
 * SortDecodingError. Display text and stored form are independent: the first uses string-table
 * keys, the second raw numbers.
 */
#include "kit/model/Sort.h"

#include "kit/model/Hasher.h"
#include "platform/core/Localized.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <cmath>
#include <limits>

namespace shelvara {

namespace {

// These keys name the whole rule and differ from those localizedStringKey gives for the bare
// field.
QString ruleKey(SortType type) {
    switch (type) {
    case SortType::byName:
        return QStringLiteral("SortByName");
    case SortType::byAuthor:
        return QStringLiteral("SortByAuthor");
    case SortType::bySeries:
        return QStringLiteral("SortBySeries");
    case SortType::byInsertionDate:
        return QStringLiteral("SortByInsertionDate");
    case SortType::byPublicationDate:
        return QStringLiteral("SortByPublicationDate");
    case SortType::byReadingDate:
        return QStringLiteral("SortByReadingDate");
    case SortType::byRating:
        return QStringLiteral("SortByRating");
    }
    // Reached only when the value matches no enumerator. With no default label, compilers can warn
    // when a new enumerator lacks a case.
    return QStringLiteral("SortByName");
}

// A JSON number that is a whole number within the range of T (JSON has no separate integer kind).
template <class T> std::optional<T> integerValue(const QJsonValue& value) {
    // Strings are not converted: "3" in quotes is refused, and so is a missing member, which
    // arrives as an undefined value.
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    // A number written as 3.0 passes and gives 3, while 3.5 differs from its truncation and is
    // refused.
    if (!std::isfinite(number) || std::trunc(number) != number ||
        number < double(std::numeric_limits<T>::min()) || number > double(std::numeric_limits<T>::max()))
        return std::nullopt;
    return static_cast<T>(number);
}

} // namespace

QString Sort::localizedString() const {
    const QString direction = order == orderedAscending
                                  ? platform::Localized::string(QStringLiteral("Ascending"))
                                  : platform::Localized::string(QStringLiteral("Descending"));
    return platform::Localized::string(ruleKey(type)) + QStringLiteral(" - ") + direction;
}

QJsonObject Sort::toJson() const {
    QJsonObject object;
    object.insert(QStringLiteral("type"), qint64(rawValue(type)));
    object.insert(QStringLiteral("order"), order);
    return object;
}

// A single default rule encodes as [{"order":-1,"type":0}], since QJsonObject keeps its keys
// sorted. An empty list gives [].
QByteArray Sort::encode(const QList<Sort>& rules) {
    QJsonArray array;
    for (const Sort& rule : rules)
        array.append(rule.toJson());
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

platform::Result<Sort> Sort::fromJson(const QJsonValue& value) {
    if (!value.isObject())
        return platform::fail(
            platform::Error(SortDecodingError::notAnObject, QStringLiteral("a sort rule is not an object")));
    const QJsonObject object = value.toObject();
    const auto type = integerValue<qint64>(object.value(QStringLiteral("type")));
    if (!type)
        return platform::fail(platform::Error(SortDecodingError::missingType,
                                              QStringLiteral("a sort rule has no integer \"type\"")));
    const auto order = integerValue<int>(object.value(QStringLiteral("order")));
    if (!order)
        return platform::fail(platform::Error(SortDecodingError::missingOrder,
                                              QStringLiteral("a sort rule has no integer \"order\"")));
    // An unknown type number does not fail the rule, so one such entry leaves the rest of the list
    // readable.
    return Sort(sortTypeFromRawValue(*type).value_or(SortType::byName), *order);
}

platform::Result<QList<Sort>> Sort::decode(const QByteArray& json) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError)
        return platform::fail(platform::Error(SortDecodingError::notJson, error.errorString()));
    if (!document.isArray())
        return platform::fail(platform::Error(SortDecodingError::notAnArray,
                                              QStringLiteral("the sort rules are not an array")));
    QList<Sort> rules;
    for (const QJsonValue& value : document.array()) {
        // One bad rule fails the whole list with that rule's own error; the rules read before it
        // are dropped. An empty array succeeds with an empty list.
        auto rule = fromJson(value);
        if (!rule)
            return platform::fail(rule.error());
        rules.append(*rule);
    }
    return rules;
}

size_t qHash(const Sort& sort, size_t seed) {
    return Hasher(seed).add(sort.type).add(sort.order).result();
}

} // namespace shelvara
