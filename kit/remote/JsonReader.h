#pragma once
// Strict reading of JSON answers into typed records: a field is absent when its key is missing or null,
// and a present value must have exactly the field's kind (no conversion between numbers and texts).
// The first mismatch anywhere fails the whole document; nested readers share that failure.

#include "platform/core/Error.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

namespace shelvara {

enum class JsonDecodingError {
    // Not JSON at all, or truncated.
    dataCorrupted,
    // A value of another kind than the field's (the message names the path).
    typeMismatch,
    // A required key is missing or null.
    keyNotFound,
};

class JsonReader {
public:
    // Parses the bytes and decodes the root object as T (T::decode(const JsonReader&) fills a T).
    template <class T> static platform::Result<T> decode(const QByteArray& json);

    std::optional<QString> string(const QString& key) const;
    // A text that must be present; an empty text and a failure on absence.
    QString requiredString(const QString& key) const;
    // A whole JSON number within the 64-bit range.
    std::optional<qint64> integer(const QString& key) const;
    std::optional<double> number(const QString& key) const;
    std::optional<bool> boolean(const QString& key) const;
    std::optional<QList<QString>> strings(const QString& key) const;
    template <class T> std::optional<T> record(const QString& key) const;
    template <class T> std::optional<QList<T>> records(const QString& key) const;

    bool failed() const { return m_failure->has_value(); }

private:
    JsonReader(QJsonObject object, QString path, std::shared_ptr<std::optional<platform::Error>> failure)
        : m_object(std::move(object)), m_path(std::move(path)), m_failure(std::move(failure)) {}

    static std::optional<JsonReader> open(const QByteArray& json,
                                          std::shared_ptr<std::optional<platform::Error>> failure);
    // The value under the key, or nullopt when it is missing, null, or decoding already failed.
    std::optional<QJsonValue> present(const QString& key) const;
    // A reader for a nested object (at the given path), or nullopt after recording a mismatch.
    std::optional<JsonReader> nested(const QJsonValue& value, const QString& path) const;
    QString pathOf(const QString& key) const;
    void fail(JsonDecodingError error, const QString& path, const QString& expected) const;

    QJsonObject m_object;
    QString m_path;
    std::shared_ptr<std::optional<platform::Error>> m_failure;
};

template <class T> platform::Result<T> JsonReader::decode(const QByteArray& json) {
    auto failure = std::make_shared<std::optional<platform::Error>>();
    const std::optional<JsonReader> root = open(json, failure);
    if (!root)
        return platform::fail(**failure);
    T value = T::decode(*root);
    if (root->failed())
        return platform::fail(**failure);
    return value;
}

template <class T> std::optional<T> JsonReader::record(const QString& key) const {
    const auto value = present(key);
    if (!value)
        return std::nullopt;
    const auto reader = nested(*value, pathOf(key));
    if (!reader)
        return std::nullopt;
    T decoded = T::decode(*reader);
    if (failed())
        return std::nullopt;
    return decoded;
}

template <class T> std::optional<QList<T>> JsonReader::records(const QString& key) const {
    const auto value = present(key);
    if (!value)
        return std::nullopt;
    if (!value->isArray()) {
        fail(JsonDecodingError::typeMismatch, pathOf(key), QStringLiteral("an array"));
        return std::nullopt;
    }
    QList<T> list;
    const QJsonArray array = value->toArray();
    for (qsizetype index = 0; index < array.size(); ++index) {
        const auto reader = nested(array.at(index), pathOf(key) + QStringLiteral("[%1]").arg(index));
        if (!reader)
            return std::nullopt;
        list.append(T::decode(*reader));
        if (failed())
            return std::nullopt;
    }
    return list;
}

} // namespace shelvara
