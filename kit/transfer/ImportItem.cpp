/*
 * Builds, compares and hashes a mapping row; equality and hash read the same five values, so equal
 * items hash alike under one seed.
 */
#include "kit/transfer/ImportItem.h"

namespace shelvara {

ImportItem::ImportItem(QString id, std::optional<ImportHeaderItem> item, QString title,
                       std::optional<QString> name, QString placeholder)
    : name(std::move(name)), placeholder(std::move(placeholder)), m_id(std::move(id)), m_item(item),
      m_title(std::move(title)) {}

bool ImportItem::operator==(const ImportItem& other) const {
    return m_id == other.m_id && m_item == other.m_item && m_title == other.m_title && name == other.name &&
           placeholder == other.placeholder;
}

std::size_t ImportItem::hash(std::size_t seed) const {
    seed = qHashMulti(seed, m_id);
    // The leading 0 or 1 separates an absent value from a present one, so a missing name and an
    // empty name feed different input.
    seed = m_item ? qHashMulti(seed, 1, rawValue(*m_item)) : qHashMulti(seed, 0);
    seed = qHashMulti(seed, m_title);
    seed = name ? qHashMulti(seed, 1, *name) : qHashMulti(seed, 0);
    return qHashMulti(seed, placeholder);
}

} // namespace shelvara
