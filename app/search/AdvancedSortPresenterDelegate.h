#pragma once
// Told by the sort editor which rules the reader saved, in priority order (possibly none).

#include "kit/model/Sort.h"

#include <QList>

namespace shelvara {

class AdvancedSortPresenterDelegate {
public:
    virtual ~AdvancedSortPresenterDelegate() = default;
    virtual void didApply(const QList<Sort>& sort) = 0;
};

} // namespace shelvara
