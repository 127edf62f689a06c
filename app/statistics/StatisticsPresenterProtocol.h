#pragma once
// What the statistics screen asks of its presenter: attaching (with the year of the month chart) and
// detaching, appearing, the year arrows and the card presses. The screen owns the presenter; the presenter
// holds the screen weakly.

#include "kit/model/BookListType.h"

#include <memory>

namespace shelvara {

class StatisticsViewProtocol;

class StatisticsPresenterProtocol {
public:
    virtual ~StatisticsPresenterProtocol() = default;

    // Shows the empty figures at once (zero counts, empty charts), then fetches the library's.
    virtual void attach(const std::shared_ptr<StatisticsViewProtocol>& view, int selectedYear) = 0;
    virtual void detachView() = 0;
    // The screen is on screen again: a change that came while it was not is fetched now.
    virtual void viewDidAppear() = 0;
    virtual void fetchBooks(int year) = 0;
    // A year arrow chose the year of the month chart.
    virtual void select(int year) = 0;
    virtual void didBeginCardPress() = 0;
    // A card press ended on the card of that list.
    virtual void didSelectCard(const BookListType& listType) = 0;

    virtual int selectedYear() const = 0;
    // A change arrived while the screen was not visible.
    virtual bool toReload() const = 0;
};

} // namespace shelvara
