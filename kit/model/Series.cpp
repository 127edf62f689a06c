/*
 * Compares and hashes a series by the same two members, so both functions must change together.
 */
#include "kit/model/Series.h"

#include "kit/model/Hasher.h"

namespace shelvara {

bool Series::operator==(const Series& other) const {
    return textEquals(m_id, other.m_id) && textEquals(m_name, other.m_name);
}

size_t qHash(const Series& series, size_t seed) {
    return Hasher(seed).add(series.id()).add(series.name()).result();
}

} // namespace shelvara
