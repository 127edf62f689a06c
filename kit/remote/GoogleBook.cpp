/*
 * Fills a GoogleBook from a search answer; a mismatch is left in the reader, whose decode then
 * discards the record.
 */
#include "kit/remote/GoogleBook.h"

namespace shelvara {

GoogleBook GoogleBook::decode(const JsonReader& json) {
    GoogleBook value;
    value.kind = json.string(QStringLiteral("kind"));
    value.totalItems = json.integer(QStringLiteral("totalItems"));
    value.items = json.records<Item>(QStringLiteral("items"));
    return value;
}

} // namespace shelvara
