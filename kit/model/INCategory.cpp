/*
 * Turns a category into a JSON object and back: the shared base members, then an optional id and
 * name under the same keys.
 */
#include "kit/model/INCategory.h"

#include "kit/model/IntentJsonReader.h"
#include "kit/model/IntentJsonWriter.h"

namespace shelvara {

QJsonObject INCategory::toJson() const {
    QJsonObject object;
    writeBase(object);
    IntentJsonWriter::insert(object, u"id"_qs, id);
    IntentJsonWriter::insert(object, u"name"_qs, name);
    return object;
}

platform::Result<INCategory> INCategory::fromJson(const QJsonValue& value, const QString& path) {
    IntentJsonReader reader(value, path);
    INCategory result;
    result.readBase(reader);
    result.id = reader.text(u"id"_qs);
    result.name = reader.text(u"name"_qs);
    // Asked after the last read, because the reads' own results are stored unchecked.
    if (auto finished = reader.finish(); !finished)
        return platform::fail(finished.error());
    return result;
}

} // namespace shelvara
