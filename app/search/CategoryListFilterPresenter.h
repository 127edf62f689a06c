#pragma once
// The category choice list of the filter flow: the categories of the list's books, any number of them,
// searchable by name. A tap ticks a value or unticks it; the choice keeps the order in which values were
// ticked.

#include "app/search/CategoryListFilterPresenterDelegate.h"
#include "app/search/ValueChoiceListPresenter.h"

namespace shelvara {

class CategoryListFilterPresenter
    : public ValueChoiceListPresenter<Category, CategoryListFilterPresenterDelegate> {
public:
    using ValueChoiceListPresenter::ValueChoiceListPresenter;

    const QList<Category>& selectedCategories() const { return selected(); }
    const QList<Category>& allCategories() const { return all(); }
    QList<Category> filteredCategories() const { return filtered(); }
};

} // namespace shelvara
