/*
 * Writes and reads the members that the intent objects share; the derived classes call these
 * helpers from their own toJson and fromJson.
 */
#include "kit/model/INObject.h"

#include "kit/model/IntentJsonReader.h"

namespace shelvara {

void INObject::writeBase(QJsonObject& object) const {
    if (identifier)
        object.insert(u"identifier"_qs, *identifier);
    // Always written, so an empty text stays visible as "displayString": "".
    object.insert(u"displayString"_qs, displayString);
    if (pronunciationHint)
        object.insert(u"pronunciationHint"_qs, *pronunciationHint);
}

void INObject::readBase(IntentJsonReader& reader) {
    identifier = reader.text(u"identifier"_qs);
    displayString = reader.text(u"displayString"_qs).value_or(QString());
    pronunciationHint = reader.text(u"pronunciationHint"_qs);
}

} // namespace shelvara
