#pragma once
// One identifier of a Google Books volume, such as its ISBN-13. Read from JSON only, strictly (JsonReader).

#include "kit/remote/JsonReader.h"

#include <QList>
#include <QString>
#include <optional>

namespace shelvara {

struct IndustryIdentifier {
    std::optional<QString> type;
    std::optional<QString> identifier;

    static IndustryIdentifier decode(const JsonReader& json);
};

} // namespace shelvara
