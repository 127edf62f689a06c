#pragma once
// Whether one e-book format (EPUB or PDF) of a Google Books volume is available. Read from JSON only,
// strictly (JsonReader).

#include "kit/remote/JsonReader.h"

#include <QList>
#include <QString>
#include <optional>

namespace shelvara {

struct Epub {
    std::optional<bool> isAvailable;
    std::optional<QString> acsTokenLink;

    static Epub decode(const JsonReader& json);
};

} // namespace shelvara
