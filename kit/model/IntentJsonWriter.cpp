/*
 * Adds one optional member at a time to the caller's JSON object, with one overload per value
 * type. An empty optional leaves the object untouched, so an absent value yields no key rather
 * than a null, and a key already there keeps its value.
 */
#include "kit/model/IntentJsonWriter.h"

namespace shelvara {

void IntentJsonWriter::insert(QJsonObject& object, const QString& key, const std::optional<QString>& text) {
    if (text)
        object.insert(key, *text);
}

void IntentJsonWriter::insert(QJsonObject& object, const QString& key,
                              const std::optional<DateComponents>& date) {
    if (date)
        object.insert(key, date->toJson());
}

void IntentJsonWriter::insert(QJsonObject& object, const QString& key, const std::optional<double>& number) {
    if (number)
        object.insert(key, *number);
}

void IntentJsonWriter::insert(QJsonObject& object, const QString& key, const std::optional<qint64>& number) {
    if (number)
        object.insert(key, *number);
}

void IntentJsonWriter::insert(QJsonObject& object, const QString& key,
                              const std::optional<QList<QString>>& texts) {
    // A list that is present but empty is still written, as [].
    if (texts)
        object.insert(key, QJsonArray::fromStringList(*texts));
}

} // namespace shelvara
