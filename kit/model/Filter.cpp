/*
 * Tells whether a filter narrows anything, and hashes it over the same five fields that its
 * equality compares.
 */
#include "kit/model/Filter.h"

#include "kit/model/Hasher.h"

namespace shelvara {

bool Filter::isFilterApplied() const {
    return !tagList.isEmpty() || !authorList.isEmpty() || !categoryList.isEmpty() || !seriesList.isEmpty() ||
           readStatus != ReadFilter::all;
}

// List order counts: the same two tags chosen in reverse make an unequal filter.
size_t qHash(const Filter& filter, size_t seed) {
    return Hasher(seed)
        .add(filter.tagList)
        .add(filter.authorList)
        .add(filter.categoryList)
        .add(filter.seriesList)
        .add(rawValue(filter.readStatus))
        .result();
}

} // namespace shelvara
