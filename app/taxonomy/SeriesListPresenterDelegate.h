#pragma once
// Told by the series list which series was chosen (absent: none) when the reader saves (the picker's
// coordinator).

#include "kit/model/Series.h"

#include <optional>

namespace shelvara {

class SeriesListPresenterDelegate {
public:
    virtual ~SeriesListPresenterDelegate() = default;
    virtual void seriesListDidFinish(const std::optional<Series>& selectedSeries) = 0;
};

} // namespace shelvara
