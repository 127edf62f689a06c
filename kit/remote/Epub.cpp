/*
 * Copies the two optional fields of an e-book format out of a JSON reader.
 */
#include "kit/remote/Epub.h"

namespace shelvara {

Epub Epub::decode(const JsonReader& json) {
    Epub value;
    value.isAvailable = json.boolean(QStringLiteral("isAvailable"));
    value.acsTokenLink = json.string(QStringLiteral("acsTokenLink"));
    return value;
}

} // namespace shelvara
