#pragma once
// The platform family the code runs on.

#include <QHashFunctions>

namespace shelvara {

enum class OperativeSystem { iOS, macOS, watchOS };

// The desktop family: the three programs are built for the desktop only, so this is always macOS.
OperativeSystem currentOperativeSystem();

inline size_t qHash(OperativeSystem system, size_t seed = 0) {
    return ::qHash(static_cast<int>(system), seed);
}

} // namespace shelvara
