#pragma once
// Whether a Google Books volume can be read as text or as page images. Read from JSON only, strictly
// (JsonReader).

#include "kit/remote/JsonReader.h"

#include <QList>
#include <QString>
#include <optional>

namespace shelvara {

struct ReadingModes {
    std::optional<bool> text;
    std::optional<bool> image;

    static ReadingModes decode(const JsonReader& json);
};

} // namespace shelvara
