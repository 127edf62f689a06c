/*
 * Compares and hashes rows by the same three fields, so equal items have equal hashes; a field
 * added to one function must be added to the other.
 */
#include "app/shell/controls/IconCellItem.h"

namespace shelvara {

bool IconCellItem::operator==(const IconCellItem& other) const {
    const bool sameIcon =
        icon.has_value() == other.icon.has_value() && (!icon || icon->cacheKey() == other.icon->cacheKey());
    return title == other.title && sameIcon && count == other.count;
}

size_t qHash(const IconCellItem& item, size_t seed) {
    size_t hash = ::qHash(item.icon.has_value(), seed);
    if (item.icon)
        hash = ::qHash(item.icon->cacheKey(), hash);
    hash = ::qHash(item.title, hash);
    return ::qHash(item.count, hash);
}

} // namespace shelvara
