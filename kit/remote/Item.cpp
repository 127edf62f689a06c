/*
 * Fills an Item from one volume object, letting each nested section decode itself through record.
 */
#include "kit/remote/Item.h"

namespace shelvara {

Item Item::decode(const JsonReader& json) {
    Item value;
    // The only mandatory field: a volume without an id fails the whole document, not just this
    // element.
    value.id = json.requiredString(QStringLiteral("id"));
    value.kind = json.string(QStringLiteral("kind"));
    value.etag = json.string(QStringLiteral("etag"));
    value.selfLink = json.string(QStringLiteral("selfLink"));
    value.volumeInfo = json.record<VolumeInfo>(QStringLiteral("volumeInfo"));
    value.saleInfo = json.record<SaleInfo>(QStringLiteral("saleInfo"));
    value.accessInfo = json.record<AccessInfo>(QStringLiteral("accessInfo"));
    value.searchInfo = json.record<SearchInfo>(QStringLiteral("searchInfo"));
    return value;
}

} // namespace shelvara
