#pragma once
// The read-status choice of the library filter.

#include <QHashFunctions>
#include <QString>
#include <array>
#include <optional>

namespace shelvara {

enum class ReadFilter { all, read, reading, notRead };

inline constexpr std::array<ReadFilter, 4> allReadFilters{ReadFilter::all, ReadFilter::read,
                                                          ReadFilter::reading, ReadFilter::notRead};

// "ReadFilterAll", "ReadFilterRead", "ReadFilterReading", "ReadFilterNotRead".
inline QString rawValue(ReadFilter filter) {
    switch (filter) {
    case ReadFilter::read:
        return QStringLiteral("ReadFilterRead");
    case ReadFilter::reading:
        return QStringLiteral("ReadFilterReading");
    case ReadFilter::notRead:
        return QStringLiteral("ReadFilterNotRead");
    case ReadFilter::all:
        break;
    }
    return QStringLiteral("ReadFilterAll");
}

// The case whose raw text equals the given text exactly (case-sensitive), nullopt otherwise.
inline std::optional<ReadFilter> readFilterFromRawValue(const QString& raw) {
    for (ReadFilter filter : allReadFilters) {
        if (rawValue(filter) == raw)
            return filter;
    }
    return std::nullopt;
}

inline size_t qHash(ReadFilter filter, size_t seed = 0) {
    return ::qHash(rawValue(filter), seed);
}

} // namespace shelvara
