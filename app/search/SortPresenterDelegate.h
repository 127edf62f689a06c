#pragma once
// Told by the single-rule picker which rule the reader added (the sort editor).

#include "kit/model/Sort.h"

namespace shelvara {

class SortPresenterDelegate {
public:
    virtual ~SortPresenterDelegate() = default;
    virtual void didSelect(const Sort& sort) = 0;
};

} // namespace shelvara
