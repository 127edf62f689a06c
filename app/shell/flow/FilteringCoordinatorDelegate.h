#pragma once
// Told by the filter flow which filter the reader applied.

#include "kit/model/Filter.h"

namespace shelvara {

class FilteringCoordinatorDelegate {
public:
    virtual ~FilteringCoordinatorDelegate() = default;
    virtual void didApplyFilter(const Filter& filter) = 0;
};

} // namespace shelvara
