/*
 * Makes, compares and hashes categories; equality and hash cover the same two fields, so a change
 * to one needs the same change in the other.
 */
#include "kit/model/Category.h"

#include "kit/model/Hasher.h"
#include "kit/model/TextHelpers.h"

namespace shelvara {

// Trimming happens only here; setName stores its text as given.
Category::Category(QString id, const QString& name)
    : m_id(std::move(id)), m_name(TextHelpers::trimmed(name)) {}

bool Category::operator==(const Category& other) const {
    return textEquals(m_id, other.m_id) && textEquals(m_name, other.m_name);
}

size_t qHash(const Category& category, size_t seed) {
    return Hasher(seed).add(category.id()).add(category.name()).result();
}

} // namespace shelvara
