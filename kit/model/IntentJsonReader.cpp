/*
 * Checks and converts the members of a JSON object one at a time, remembering which keys were
 * asked for and the first problem met. The typed reads go through member, which records the key
 * and answers nothing once an error is set, so a caller can read all its fields in a row without
 * testing each. An absent member and a failed read look alike to the caller. It therefore has to
 * call finish after the last read and before using the values.
 */
#include "kit/model/IntentJsonReader.h"

#include <QStringList>
#include <cmath>

namespace shelvara {

namespace {

// Beyond this a double can no longer hold every integer: 9007199254740993 has no exact form.
constexpr double largestExactInteger = 9007199254740992.0; // 2^53

} // namespace

IntentJsonReader::IntentJsonReader(const QJsonValue& value, QString path) : m_path(std::move(path)) {
    if (value.isObject())
        m_object = value.toObject();
    else
        m_error = error(m_path, u"expected an object"_qs);
}

// The key "name" under the path "parameters.book" gives "parameters.book.name"; with an empty path
// the key stands alone.
QString IntentJsonReader::place(const QString& key) const {
    return m_path.isEmpty() ? key : m_path + u'.' + key;
}

platform::Error IntentJsonReader::error(const QString& place, const QString& problem) {
    return platform::Error(IntentSchemaError::invalidValue, place + u": "_qs + problem);
}

void IntentJsonReader::fail(const QString& key, const QString& expected) {
    fail(error(place(key), expected));
}

// Later errors are dropped, so the message names the first problem in the order of the reads.
void IntentJsonReader::fail(platform::Error error) {
    if (!m_error)
        m_error = std::move(error);
}

std::optional<QJsonValue> IntentJsonReader::member(const QString& key) {
    // Recorded before the tests below, because a member that is present but null reads as absent
    // and would otherwise be reported by finish as unknown.
    m_read.insert(key);
    if (m_error)
        return std::nullopt;
    const QJsonValue value = m_object.value(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    return value;
}

std::optional<QJsonArray> IntentJsonReader::arrayMember(const QString& key) {
    const std::optional<QJsonValue> value = member(key);
    if (!value)
        return std::nullopt;
    if (!value->isArray()) {
        fail(key, u"expected a list"_qs);
        return std::nullopt;
    }
    return value->toArray();
}

std::optional<QString> IntentJsonReader::text(const QString& key) {
    const std::optional<QJsonValue> value = member(key);
    if (!value)
        return std::nullopt;
    if (!value->isString()) {
        fail(key, u"expected a text"_qs);
        return std::nullopt;
    }
    return value->toString();
}

std::optional<qint64> IntentJsonReader::integer(const QString& key) {
    const std::optional<QJsonValue> value = member(key);
    if (!value)
        return std::nullopt;
    const double number = value->toDouble();
    if (!value->isDouble() || !std::isfinite(number) || std::trunc(number) != number ||
        std::fabs(number) > largestExactInteger) {
        fail(key, u"expected a whole number"_qs);
        return std::nullopt;
    }
    return qint64(number);
}

std::optional<qint64> IntentJsonReader::integer(const QString& key, qint64 minimum, qint64 maximum) {
    const std::optional<qint64> value = integer(key);
    // Both ends are allowed. An absent member skips the range test and stays absent.
    if (value && (*value < minimum || *value > maximum)) {
        fail(key, u"expected a whole number from "_qs + QString::number(minimum) + u" to "_qs +
                      QString::number(maximum));
        return std::nullopt;
    }
    return value;
}

std::optional<double> IntentJsonReader::number(const QString& key) {
    const std::optional<QJsonValue> value = member(key);
    if (!value)
        return std::nullopt;
    if (!value->isDouble() || !std::isfinite(value->toDouble())) {
        fail(key, u"expected a number"_qs);
        return std::nullopt;
    }
    return value->toDouble();
}

std::optional<QList<QString>> IntentJsonReader::texts(const QString& key) {
    const std::optional<QJsonArray> array = arrayMember(key);
    if (!array)
        return std::nullopt;
    QList<QString> list;
    list.reserve(array->size());
    for (qsizetype i = 0; i < array->size(); ++i) {
        // Elements do not pass through member, so a null inside the list is an error rather than
        // an absent value. One bad element discards the whole list, and the message gives its
        // index, as in "authors[1]".
        if (!array->at(i).isString()) {
            fail(error(place(key) + u'[' + QString::number(i) + u']', u"expected a text"_qs));
            return std::nullopt;
        }
        list.append(array->at(i).toString());
    }
    return list;
}

std::optional<DateComponents> IntentJsonReader::dateComponents(const QString& key) {
    const std::optional<QJsonValue> value = member(key);
    if (!value)
        return std::nullopt;
    // Hands over the full place, so an error from inside needs no prefix and is kept as it comes.
    auto components = DateComponents::fromJson(*value, place(key));
    if (!components) {
        fail(components.error());
        return std::nullopt;
    }
    return *components;
}

std::optional<INFile> IntentJsonReader::file(const QString& key) {
    const std::optional<QJsonValue> value = member(key);
    if (!value)
        return std::nullopt;
    // Unlike text, an empty string is refused here. The test covers only the form of the path, not
    // whether the file exists.
    if (!value->isString() || value->toString().isEmpty()) {
        fail(key, u"expected a file path (a non-empty text)"_qs);
        return std::nullopt;
    }
    return INFile(value->toString());
}

// Absent, null and invalid all return 0; only finish tells an error from a real 0.
qint64 IntentJsonReader::enumeration(const QString& key, qint64 maximum) {
    const std::optional<QJsonValue> value = member(key);
    if (!value)
        return 0;
    const double number = value->toDouble();
    if (!value->isDouble() || std::trunc(number) != number || number < 0 || number > double(maximum)) {
        fail(key, u"expected a whole number from 0 to "_qs + QString::number(maximum));
        return 0;
    }
    return qint64(number);
}

// A read left out before this call makes its member count as unknown. Only the names at this level
// are compared; members of nested objects are the business of their own fromJson.
platform::VoidResult IntentJsonReader::finish() const {
    if (m_error)
        return platform::fail(*m_error);
    QStringList unknown;
    for (auto it = m_object.begin(); it != m_object.end(); ++it)
        if (!m_read.contains(it.key()))
            unknown.append(it.key());
    if (!unknown.isEmpty())
        return platform::fail(error(place(unknown.front()), u"unknown member"_qs));
    return {};
}

} // namespace shelvara
