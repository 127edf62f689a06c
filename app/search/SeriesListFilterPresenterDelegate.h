#pragma once
// Told by the series choice list of the filter flow which values the reader ticked (the filter screen's
// presenter), whenever the list leaves the screen.

#include "kit/model/Series.h"

#include <QList>

namespace shelvara {

class SeriesListFilterPresenterDelegate {
public:
    virtual ~SeriesListFilterPresenterDelegate() = default;
    virtual void didSelectSeriesList(const QList<Series>& seriesList) = 0;
};

} // namespace shelvara
