/*
 * Reads the amount as a floating-point number in currency units, unlike OfferListPrice, which
 * holds integer millionths.
 */
#include "kit/remote/SaleInfoListPrice.h"

namespace shelvara {

SaleInfoListPrice SaleInfoListPrice::decode(const JsonReader& json) {
    SaleInfoListPrice value;
    value.amount = json.number(QStringLiteral("amount"));
    value.currencyCode = json.string(QStringLiteral("currencyCode"));
    return value;
}

} // namespace shelvara
