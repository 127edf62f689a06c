#pragma once
// The tag choice list of the filter flow: the tags that the list's books carry, any number of them,
// searchable by name. A tap ticks a value or unticks it; the choice keeps the order in which values were
// ticked.

#include "app/search/TagListFilterPresenterDelegate.h"
#include "app/search/ValueChoiceListPresenter.h"

namespace shelvara {

class TagListFilterPresenter : public ValueChoiceListPresenter<Tag, TagListFilterPresenterDelegate> {
public:
    using ValueChoiceListPresenter::ValueChoiceListPresenter;

    const QList<Tag>& selectedTags() const { return selected(); }
    const QList<Tag>& allTags() const { return all(); }
    QList<Tag> filteredTags() const { return filtered(); }
};

} // namespace shelvara
