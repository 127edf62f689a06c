#pragma once
// The sections of the import screen: the file row, then the rows of the book fields.

#include <QHashFunctions>

namespace shelvara {

enum class ImportSection { select, items };

inline size_t qHash(ImportSection section, size_t seed = 0) {
    return ::qHash(static_cast<int>(section), seed);
}

} // namespace shelvara
