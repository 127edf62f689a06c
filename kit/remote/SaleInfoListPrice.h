#pragma once
// A price of a Google Books volume, as an amount of the currency. Read from JSON only, strictly (JsonReader).

#include "kit/remote/JsonReader.h"

#include <QList>
#include <QString>
#include <optional>

namespace shelvara {

struct SaleInfoListPrice {
    std::optional<double> amount;
    std::optional<QString> currencyCode;

    static SaleInfoListPrice decode(const JsonReader& json);
};

} // namespace shelvara
