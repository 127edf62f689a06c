#pragma once
// The one section of the editable lists of named items and of the quote bubbles.

#include <QHashFunctions>

namespace shelvara {

enum class InsertSection { section1 };

inline size_t qHash(InsertSection section, size_t seed = 0) {
    return ::qHash(static_cast<int>(section), seed);
}

} // namespace shelvara
