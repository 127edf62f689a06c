#pragma once
// The answer of a Google Books volume search: the found volumes. Read from JSON only, strictly (JsonReader).

#include "kit/remote/Item.h"
#include "kit/remote/JsonReader.h"

#include <QList>
#include <QString>
#include <optional>

namespace shelvara {

struct GoogleBook {
    std::optional<QString> kind;
    std::optional<qint64> totalItems;
    std::optional<QList<Item>> items;

    static GoogleBook decode(const JsonReader& json);
};

} // namespace shelvara
