/*
 * Turns an author into a JSON object and back, the base members first and then three optional
 * texts under the same keys both ways.
 */
#include "kit/model/INAuthor.h"

#include "kit/model/IntentJsonReader.h"
#include "kit/model/IntentJsonWriter.h"

namespace shelvara {

QJsonObject INAuthor::toJson() const {
    QJsonObject object;
    writeBase(object);
    IntentJsonWriter::insert(object, u"name"_qs, name);
    IntentJsonWriter::insert(object, u"surname"_qs, surname);
    IntentJsonWriter::insert(object, u"id"_qs, id);
    return object;
}

platform::Result<INAuthor> INAuthor::fromJson(const QJsonValue& value, const QString& path) {
    IntentJsonReader reader(value, path);
    INAuthor result;
    result.readBase(reader);
    result.name = reader.text(u"name"_qs);
    result.surname = reader.text(u"surname"_qs);
    result.id = reader.text(u"id"_qs);
    // No read above is checked on its own; a failure surfaces here, and its error replaces the
    // partly filled author.
    if (auto finished = reader.finish(); !finished)
        return platform::fail(finished.error());
    return result;
}

} // namespace shelvara
