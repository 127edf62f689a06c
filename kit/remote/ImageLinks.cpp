/*
 * Fills an ImageLinks from a nested JSON object; each size is optional by itself, so a missing one
 * stays nullopt and does not fail the answer.
 */
#include "kit/remote/ImageLinks.h"

namespace shelvara {

ImageLinks ImageLinks::decode(const JsonReader& json) {
    ImageLinks value;
    value.smallThumbnail = json.string(QStringLiteral("smallThumbnail"));
    value.thumbnail = json.string(QStringLiteral("thumbnail"));
    value.small = json.string(QStringLiteral("small"));
    value.medium = json.string(QStringLiteral("medium"));
    value.large = json.string(QStringLiteral("large"));
    value.extraLarge = json.string(QStringLiteral("extraLarge"));
    return value;
}

} // namespace shelvara
