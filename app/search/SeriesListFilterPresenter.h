#pragma once
// The series choice list of the filter flow: the series of the list's books, any number of them, searchable
// by name. A tap ticks a value or unticks it; the choice keeps the order in which values were ticked.
// Several series may be ticked: a book matches when its series is any of them.

#include "app/search/SeriesListFilterPresenterDelegate.h"
#include "app/search/ValueChoiceListPresenter.h"

namespace shelvara {

class SeriesListFilterPresenter : public ValueChoiceListPresenter<Series, SeriesListFilterPresenterDelegate> {
public:
    using ValueChoiceListPresenter::ValueChoiceListPresenter;

    const QList<Series>& selectedSeriesList() const { return selected(); }
    const QList<Series>& allSeriesList() const { return all(); }
    QList<Series> filteredSeriesList() const { return filtered(); }
};

} // namespace shelvara
