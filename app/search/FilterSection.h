#pragma once
// The two sections of the filter screen, in their order: the book's own fields, then the reader's.

#include <QHashFunctions>
#include <array>

namespace shelvara {

enum class FilterSection { bookFields, personalFields };

inline constexpr std::array<FilterSection, 2> allFilterSections{FilterSection::bookFields,
                                                                FilterSection::personalFields};

inline size_t qHash(FilterSection section, size_t seed = 0) {
    return ::qHash(static_cast<int>(section), seed);
}

} // namespace shelvara
