#pragma once
// One sale offer of a Google Books volume. Read from JSON only, strictly (JsonReader).

#include "kit/remote/JsonReader.h"
#include "kit/remote/OfferListPrice.h"

#include <QList>
#include <QString>
#include <optional>

namespace shelvara {

struct Offer {
    std::optional<qint64> finskyOfferType;
    std::optional<OfferListPrice> listPrice;
    std::optional<OfferListPrice> retailPrice;

    static Offer decode(const JsonReader& json);
};

} // namespace shelvara
