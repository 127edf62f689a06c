/*
 * Reads a price whose amount stays an integer count of millionths, so 12.99 is held as 12990000.
 */
#include "kit/remote/OfferListPrice.h"

namespace shelvara {

OfferListPrice OfferListPrice::decode(const JsonReader& json) {
    OfferListPrice value;
    value.amountInMicros = json.integer(QStringLiteral("amountInMicros"));
    value.currencyCode = json.string(QStringLiteral("currencyCode"));
    return value;
}

} // namespace shelvara
