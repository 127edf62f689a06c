/*
 * Builds and compares tags; the constructor without a colour delegates to the full one, so the
 * members are set in one place.
 */
#include "kit/model/Tag.h"

#include "kit/model/Colors.h"
#include "kit/model/Hasher.h"

namespace shelvara {

Tag::Tag(QString id, QString name, qint64 associatedBooksCount)
    : Tag(std::move(id), std::move(name), Colors::darkGreen(), associatedBooksCount) {}

Tag::Tag(QString id, QString name, std::optional<QColor> color, qint64 associatedBooksCount)
    : m_id(std::move(id)), m_name(std::move(name)), m_color(std::move(color)),
      m_associatedBooksCount(associatedBooksCount) {}

bool Tag::operator==(const Tag& other) const {
    // An absent colour equals only another absent colour, not the default one.
    return textEquals(m_id, other.m_id) && textEquals(m_name, other.m_name) && m_color == other.m_color;
}

size_t qHash(const Tag& tag, size_t seed) {
    return Hasher(seed).add(tag.id()).add(tag.name()).add(tag.color()).result();
}

} // namespace shelvara
