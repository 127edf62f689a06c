/*
 * Fills one identifier from JSON; type and identifier are both optional, so either may be nullopt.
 */
#include "kit/remote/IndustryIdentifier.h"

namespace shelvara {

IndustryIdentifier IndustryIdentifier::decode(const JsonReader& json) {
    IndustryIdentifier value;
    value.type = json.string(QStringLiteral("type"));
    value.identifier = json.string(QStringLiteral("identifier"));
    return value;
}

} // namespace shelvara
