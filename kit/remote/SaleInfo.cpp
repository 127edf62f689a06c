/*
 * Fills the sale data from one JSON object. The prices here use SaleInfoListPrice, a
 * floating-point amount such as 12.99, while those inside offers count millionths, so the two must
 * not be mixed.
 */
#include "kit/remote/SaleInfo.h"

namespace shelvara {

SaleInfo SaleInfo::decode(const JsonReader& json) {
    SaleInfo value;
    value.country = json.string(QStringLiteral("country"));
    value.saleability = json.string(QStringLiteral("saleability"));
    value.isEbook = json.boolean(QStringLiteral("isEbook"));
    value.listPrice = json.record<SaleInfoListPrice>(QStringLiteral("listPrice"));
    value.retailPrice = json.record<SaleInfoListPrice>(QStringLiteral("retailPrice"));
    value.buyLink = json.string(QStringLiteral("buyLink"));
    value.offers = json.records<Offer>(QStringLiteral("offers"));
    return value;
}

} // namespace shelvara
