#pragma once
// Told by the filter screen's presenter which filter the reader applied (an empty one after a reset).

#include "kit/model/Filter.h"

namespace shelvara {

class FilterPresenterDelegate {
public:
    virtual ~FilterPresenterDelegate() = default;
    virtual void didApply(const Filter& filter) = 0;
};

} // namespace shelvara
