/*
 * Defines when two rows are the same, for use as keys in hashed containers; equality and hash must
 * cover the same four fields.
 */
#include "app/shell/controls/SelectableItem.h"

namespace shelvara {

bool SelectableItem::operator==(const SelectableItem& other) const {
    const bool sameColor = color.has_value() == other.color.has_value() && (!color || *color == *other.color);
    const bool sameImage = image.has_value() == other.image.has_value() &&
                           (!image || image->cacheKey() == other.image->cacheKey());
    return id == other.id && title == other.title && sameColor && sameImage;
}

size_t qHash(const SelectableItem& item, size_t seed) {
    size_t hash = ::qHash(item.id, seed);
    hash = ::qHash(item.title, hash);
    // A missing image or colour hashes as 0, which a present value may share; operator== still
    // separates them through has_value.
    hash = ::qHash(item.image ? item.image->cacheKey() : 0, hash);
    hash = ::qHash(item.color ? item.color->rgba64().toArgb32() : 0u, hash);
    return hash;
}

} // namespace shelvara
