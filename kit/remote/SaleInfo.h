#pragma once
// The sale data of a Google Books volume. Read from JSON only, strictly (JsonReader).

#include "kit/remote/JsonReader.h"
#include "kit/remote/Offer.h"
#include "kit/remote/SaleInfoListPrice.h"

#include <QList>
#include <QString>
#include <optional>

namespace shelvara {

struct SaleInfo {
    std::optional<QString> country;
    std::optional<QString> saleability;
    std::optional<bool> isEbook;
    std::optional<SaleInfoListPrice> listPrice;
    std::optional<SaleInfoListPrice> retailPrice;
    std::optional<QString> buyLink;
    std::optional<QList<Offer>> offers;

    static SaleInfo decode(const JsonReader& json);
};

} // namespace shelvara
