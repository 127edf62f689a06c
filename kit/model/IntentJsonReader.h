#pragma once
// Reads the members of one JSON object of an intent request strictly: a member of the wrong kind, a
// number out of range, or a member that nobody asked for is an error that names its place in the request
// ("parameters.book.authors[1].name: expected a text"). A missing member and null both read as absent.
// The first error is kept; later reads return absent values.

#include "kit/model/DateComponents.h"
#include "kit/model/INFile.h"
#include "platform/core/Error.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QSet>
#include <QString>
#include <optional>

namespace shelvara {

// A request value that does not fit the schema; the message says where and what was expected.
enum class IntentSchemaError { invalidValue };

class IntentJsonReader {
public:
    // The value must be a JSON object; `path` names it in messages.
    IntentJsonReader(const QJsonValue& value, QString path);

    std::optional<QString> text(const QString& key);
    // A whole number whose magnitude is at most 2^53 (every such number is exact in JSON).
    std::optional<qint64> integer(const QString& key);
    // A whole number from minimum to maximum.
    std::optional<qint64> integer(const QString& key, qint64 minimum, qint64 maximum);
    std::optional<double> number(const QString& key);
    std::optional<QList<QString>> texts(const QString& key);
    std::optional<DateComponents> dateComponents(const QString& key);
    // A file is given by its path, a non-empty text.
    std::optional<INFile> file(const QString& key);
    // An enumeration's raw value: absent reads 0, a number outside 0 to maximum is an error.
    qint64 enumeration(const QString& key, qint64 maximum);
    // A custom object, read by T::fromJson(value, path).
    template <class T> std::optional<T> object(const QString& key) {
        const std::optional<QJsonValue> value = member(key);
        if (!value)
            return std::nullopt;
        auto read = T::fromJson(*value, place(key));
        if (!read) {
            fail(read.error());
            return std::nullopt;
        }
        return std::move(*read);
    }
    // A list of custom objects.
    template <class T> std::optional<QList<T>> objects(const QString& key) {
        const std::optional<QJsonArray> array = arrayMember(key);
        if (!array)
            return std::nullopt;
        QList<T> list;
        list.reserve(array->size());
        for (qsizetype i = 0; i < array->size(); ++i) {
            auto read = T::fromJson(array->at(i), place(key) + u'[' + QString::number(i) + u']');
            if (!read) {
                fail(read.error());
                return std::nullopt;
            }
            list.append(std::move(*read));
        }
        return list;
    }

    // The first error met, or one for a member that no read asked for.
    platform::VoidResult finish() const;

    // The message of a value that does not fit, with its place.
    static platform::Error error(const QString& place, const QString& problem);

private:
    std::optional<QJsonValue> member(const QString& key);
    std::optional<QJsonArray> arrayMember(const QString& key);
    QString place(const QString& key) const;
    void fail(const QString& key, const QString& expected);
    void fail(platform::Error error);

    QJsonObject m_object;
    QString m_path;
    QSet<QString> m_read;
    std::optional<platform::Error> m_error;
};

} // namespace shelvara
