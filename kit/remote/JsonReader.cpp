/*
 * Parses a document and hands out its fields by kind. open makes the root reader, T::decode pulls
 * the fields, and record and records make nested readers through nested. All of them share one
 * failure slot: once it is filled, present yields nothing, so a decode function may run to its end
 * without checks, and JsonReader::decode discards the half-filled record. Paths grow with the
 * nesting, so the message names the exact place.
 */
#include "kit/remote/JsonReader.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QVariant>
#include <cmath>

namespace shelvara {

// Fills the failure slot on every path that returns nullopt; decode relies on this and
// dereferences it without a check. A root array is refused even though it is valid JSON.
std::optional<JsonReader> JsonReader::open(const QByteArray& json,
                                           std::shared_ptr<std::optional<platform::Error>> failure) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError) {
        *failure = platform::Error(
            JsonDecodingError::dataCorrupted,
            QStringLiteral("not valid JSON: %1 at offset %2").arg(error.errorString()).arg(error.offset));
        return std::nullopt;
    }
    if (!document.isObject()) {
        *failure =
            platform::Error(JsonDecodingError::typeMismatch, QStringLiteral("the root is not an object"));
        return std::nullopt;
    }
    return JsonReader(document.object(), QString(), std::move(failure));
}

// In a reader whose path is items[0], the key id gives items[0].id; at the root the key stands
// alone.
QString JsonReader::pathOf(const QString& key) const {
    return m_path.isEmpty() ? key : m_path + QLatin1Char('.') + key;
}

// Keeps the first failure, so a later one cannot hide the cause. It can be const because it
// changes the shared slot and not the reader.
void JsonReader::fail(JsonDecodingError error, const QString& path, const QString& expected) const {
    if (failed())
        return;
    *m_failure = platform::Error(error, QStringLiteral("%1: expected %2").arg(path, expected));
}

std::optional<QJsonValue> JsonReader::present(const QString& key) const {
    if (failed())
        return std::nullopt;
    const QJsonValue value = m_object.value(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    return value;
}

std::optional<JsonReader> JsonReader::nested(const QJsonValue& value, const QString& path) const {
    if (!value.isObject()) {
        fail(JsonDecodingError::typeMismatch, path, QStringLiteral("an object"));
        return std::nullopt;
    }
    // Passing on the same slot is what makes a mismatch deep inside stop the outer readers too.
    return JsonReader(value.toObject(), path, m_failure);
}

std::optional<QString> JsonReader::string(const QString& key) const {
    const auto value = present(key);
    if (!value)
        return std::nullopt;
    if (!value->isString()) {
        fail(JsonDecodingError::typeMismatch, pathOf(key), QStringLiteral("a string"));
        return std::nullopt;
    }
    return value->toString();
}

QString JsonReader::requiredString(const QString& key) const {
    if (failed())
        return {};
    // Tells absence from a wrong kind: a missing or null key is keyNotFound here, while a number
    // under the key is reported as typeMismatch by string below. An empty text counts as present.
    if (!present(key)) {
        fail(JsonDecodingError::keyNotFound, pathOf(key), QStringLiteral("a string"));
        return {};
    }
    return string(key).value_or(QString());
}

std::optional<qint64> JsonReader::integer(const QString& key) const {
    const auto value = present(key);
    if (!value)
        return std::nullopt;
    if (value->isDouble()) {
        // An integer held in 64 bits is returned directly, since a double would round
        // 9007199254740993 to 9007199254740992.
        const QVariant variant = value->toVariant();
        if (variant.typeId() == QMetaType::LongLong)
            return variant.toLongLong();
        // A number written with a fraction or exponent fills the field when its value is whole and in range.
        const double number = value->toDouble();
        constexpr double limit = 9223372036854775808.0; // 2^63
        // The upper bound is exclusive because 2^63 itself does not fit a qint64, while -2^63
        // does; casting a value outside the range would be undefined. 1.5 fails the trunc test and
        // ends as a mismatch.
        if (std::isfinite(number) && std::trunc(number) == number && number >= -limit && number < limit)
            return static_cast<qint64>(number);
    }
    fail(JsonDecodingError::typeMismatch, pathOf(key), QStringLiteral("a whole number"));
    return std::nullopt;
}

std::optional<double> JsonReader::number(const QString& key) const {
    const auto value = present(key);
    if (!value)
        return std::nullopt;
    if (!value->isDouble()) {
        fail(JsonDecodingError::typeMismatch, pathOf(key), QStringLiteral("a number"));
        return std::nullopt;
    }
    return value->toDouble();
}

std::optional<bool> JsonReader::boolean(const QString& key) const {
    const auto value = present(key);
    if (!value)
        return std::nullopt;
    if (!value->isBool()) {
        fail(JsonDecodingError::typeMismatch, pathOf(key), QStringLiteral("true or false"));
        return std::nullopt;
    }
    return value->toBool();
}

// All or nothing: one wrong element drops the list. A null element is a mismatch too, although
// null for the whole key means absent. For the key tags with ["a", 5] the failure names tags[1].
std::optional<QList<QString>> JsonReader::strings(const QString& key) const {
    const auto value = present(key);
    if (!value)
        return std::nullopt;
    if (!value->isArray()) {
        fail(JsonDecodingError::typeMismatch, pathOf(key), QStringLiteral("an array of strings"));
        return std::nullopt;
    }
    QList<QString> list;
    const QJsonArray array = value->toArray();
    for (qsizetype index = 0; index < array.size(); ++index) {
        if (!array.at(index).isString()) {
            fail(JsonDecodingError::typeMismatch, pathOf(key) + QStringLiteral("[%1]").arg(index),
                 QStringLiteral("a string"));
            return std::nullopt;
        }
        list.append(array.at(index).toString());
    }
    return list;
}

} // namespace shelvara
