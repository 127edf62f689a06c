#pragma once
// Told by the series picker which series the reader chose (absent: no series), once, when the choice is
// done.

#include "kit/model/Series.h"

#include <optional>

namespace shelvara {

class SeriesAddingCoordinatorDelegate {
public:
    virtual ~SeriesAddingCoordinatorDelegate() = default;
    virtual void didSelectSeries(const std::optional<Series>& series) = 0;
};

} // namespace shelvara
