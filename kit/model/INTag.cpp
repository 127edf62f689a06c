/*
 * Turns a tag into a JSON object and back: the shared base members, then the optional id, name and
 * colour.
 */
#include "kit/model/INTag.h"

#include "kit/model/IntentJsonReader.h"
#include "kit/model/IntentJsonWriter.h"

namespace shelvara {

QJsonObject INTag::toJson() const {
    QJsonObject object;
    writeBase(object);
    IntentJsonWriter::insert(object, u"id"_qs, id);
    IntentJsonWriter::insert(object, u"name"_qs, name);
    IntentJsonWriter::insert(object, u"color"_qs, color);
    return object;
}

platform::Result<INTag> INTag::fromJson(const QJsonValue& value, const QString& path) {
    IntentJsonReader reader(value, path);
    INTag result;
    result.readBase(reader);
    result.id = reader.text(u"id"_qs);
    result.name = reader.text(u"name"_qs);
    // Kept as plain text and not parsed as a colour at this point.
    result.color = reader.text(u"color"_qs);
    // An error from the reader discards the partly filled tag.
    if (auto finished = reader.finish(); !finished)
        return platform::fail(finished.error());
    return result;
}

} // namespace shelvara
