#pragma once
// Whether a Google Books volume holds comic panel data. Read from JSON only, strictly (JsonReader).

#include "kit/remote/JsonReader.h"

#include <QList>
#include <QString>
#include <optional>

namespace shelvara {

struct PanelizationSummary {
    std::optional<bool> containsEpubBubbles;
    std::optional<bool> containsImageBubbles;

    static PanelizationSummary decode(const JsonReader& json);
};

} // namespace shelvara
