/*
 * Reads the two panel flags as optional booleans, so a flag without a value stays distinct from
 * one that is false.
 */
#include "kit/remote/PanelizationSummary.h"

namespace shelvara {

PanelizationSummary PanelizationSummary::decode(const JsonReader& json) {
    PanelizationSummary value;
    value.containsEpubBubbles = json.boolean(QStringLiteral("containsEpubBubbles"));
    value.containsImageBubbles = json.boolean(QStringLiteral("containsImageBubbles"));
    return value;
}

} // namespace shelvara
