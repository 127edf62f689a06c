/*
 * Carries a chosen book through JSON with the base members alone, so both directions lean on
 * INObject and add no keys of their own.
 */
#include "kit/model/INBookIdentifier.h"

#include "kit/model/IntentJsonReader.h"

namespace shelvara {

QJsonObject INBookIdentifier::toJson() const {
    QJsonObject object;
    writeBase(object);
    return object;
}

platform::Result<INBookIdentifier> INBookIdentifier::fromJson(const QJsonValue& value, const QString& path) {
    IntentJsonReader reader(value, path);
    INBookIdentifier result;
    result.readBase(reader);
    if (auto finished = reader.finish(); !finished)
        return platform::fail(finished.error());
    return result;
}

} // namespace shelvara
