#pragma once
// The author choice list of the filter flow: the authors of the list's books, any number of them, searchable
// by surname and name. A tap ticks a value or unticks it; the choice keeps the order in which values were
// ticked.

#include "app/search/AuthorListFilterPresenterDelegate.h"
#include "app/search/ValueChoiceListPresenter.h"

namespace shelvara {

class AuthorListFilterPresenter : public ValueChoiceListPresenter<Author, AuthorListFilterPresenterDelegate> {
public:
    using ValueChoiceListPresenter::ValueChoiceListPresenter;

    const QList<Author>& selectedAuthors() const { return selected(); }
    const QList<Author>& allAuthors() const { return all(); }
    QList<Author> filteredAuthors() const { return filtered(); }
};

} // namespace shelvara
