#pragma once
// The search snippet of a Google Books volume. Read from JSON only, strictly (JsonReader).

#include "kit/remote/JsonReader.h"

#include <QList>
#include <QString>
#include <optional>

namespace shelvara {

struct SearchInfo {
    std::optional<QString> textSnippet;

    static SearchInfo decode(const JsonReader& json);
};

} // namespace shelvara
