#pragma once
// The price of a sale offer, in millionths of the currency unit. Read from JSON only, strictly (JsonReader).

#include "kit/remote/JsonReader.h"

#include <QList>
#include <QString>
#include <optional>

namespace shelvara {

struct OfferListPrice {
    std::optional<qint64> amountInMicros;
    std::optional<QString> currencyCode;

    static OfferListPrice decode(const JsonReader& json);
};

} // namespace shelvara
