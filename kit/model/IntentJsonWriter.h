#pragma once
// Writes the members of an intent object or request: only the values that are present, lists as arrays,
// custom objects by their own toJson.

#include "kit/model/DateComponents.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

namespace shelvara {

class IntentJsonWriter {
public:
    static void insert(QJsonObject& object, const QString& key, const std::optional<QString>& text);
    static void insert(QJsonObject& object, const QString& key, const std::optional<DateComponents>& date);
    static void insert(QJsonObject& object, const QString& key, const std::optional<double>& number);
    static void insert(QJsonObject& object, const QString& key, const std::optional<qint64>& number);
    static void insert(QJsonObject& object, const QString& key, const std::optional<QList<QString>>& texts);

    template <class T>
    static void insertObject(QJsonObject& object, const QString& key, const std::optional<T>& item) {
        if (item)
            object.insert(key, item->toJson());
    }
    template <class T>
    static void insertObjects(QJsonObject& object, const QString& key, const std::optional<QList<T>>& list) {
        if (!list)
            return;
        QJsonArray array;
        for (const T& item : *list)
            array.append(item.toJson());
        object.insert(key, array);
    }
};

} // namespace shelvara
