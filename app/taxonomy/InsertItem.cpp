/*
 * Compares and hashes a row by the same three fields, so a field added to one must join the other.
 */
#include "app/taxonomy/InsertItem.h"

#include "kit/model/Hasher.h"

namespace shelvara {

bool InsertItem::operator==(const InsertItem& other) const {
    return textEquals(m_id, other.m_id) && textEquals(m_name, other.m_name) && m_color == other.m_color;
}

size_t qHash(const InsertItem& item, size_t seed) {
    return Hasher(seed).add(item.id()).add(item.name()).add(item.color()).result();
}

} // namespace shelvara
