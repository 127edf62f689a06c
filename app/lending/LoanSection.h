#pragma once
// The one section of the lending list.

#include <QHashFunctions>

namespace shelvara {

enum class LoanSection { main };

inline size_t qHash(LoanSection section, size_t seed = 0) {
    return ::qHash(static_cast<int>(section), seed);
}

} // namespace shelvara
