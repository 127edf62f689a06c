/*
 * Reads two independent flags, each optional, so an unset mode is not the same as false.
 */
#include "kit/remote/ReadingModes.h"

namespace shelvara {

ReadingModes ReadingModes::decode(const JsonReader& json) {
    ReadingModes value;
    value.text = json.boolean(QStringLiteral("text"));
    value.image = json.boolean(QStringLiteral("image"));
    return value;
}

} // namespace shelvara
