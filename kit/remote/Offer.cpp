/*
 * Fills an Offer from one JSON object, reading both prices as nested OfferListPrice records with
 * amounts in whole millionths.
 */
#include "kit/remote/Offer.h"

namespace shelvara {

Offer Offer::decode(const JsonReader& json) {
    Offer value;
    value.finskyOfferType = json.integer(QStringLiteral("finskyOfferType"));
    value.listPrice = json.record<OfferListPrice>(QStringLiteral("listPrice"));
    value.retailPrice = json.record<OfferListPrice>(QStringLiteral("retailPrice"));
    return value;
}

} // namespace shelvara
