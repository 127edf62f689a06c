#pragma once
// Told by the sort flow which ordered rules the reader settled on (possibly none).

#include "kit/model/Sort.h"

#include <QList>

namespace shelvara {

class SortingCoordinatorDelegate {
public:
    virtual ~SortingCoordinatorDelegate() = default;
    virtual void didApplySort(const QList<Sort>& sort) = 0;
};

} // namespace shelvara
