#pragma once
// The one section of every book collection snapshot.

#include <QHashFunctions>

namespace shelvara {

enum class BookSection { books };

inline size_t qHash(BookSection section, size_t seed = 0) {
    return ::qHash(static_cast<int>(section), seed);
}

} // namespace shelvara
