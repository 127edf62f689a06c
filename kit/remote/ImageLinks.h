#pragma once
// The cover image addresses of a Google Books volume. Read from JSON only, strictly (JsonReader).

#include "kit/remote/JsonReader.h"

#include <QList>
#include <QString>
#include <optional>

namespace shelvara {

struct ImageLinks {
    std::optional<QString> smallThumbnail;
    std::optional<QString> thumbnail;
    std::optional<QString> small;
    std::optional<QString> medium;
    std::optional<QString> large;
    std::optional<QString> extraLarge;

    static ImageLinks decode(const JsonReader& json);
};

} // namespace shelvara
