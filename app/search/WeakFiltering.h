/*
 * Lets a presenter call the filter flow without owning its coordinator. Each override passes the
 * matching Filtering member and its own arguments to forward, inherited from WeakRole, so the
 * handling of the weak reference is not repeated here. As a subclass of the role, it fits wherever
 * a presenter expects a Filtering. A pure virtual method added to Filtering needs an override here
 * too, or this class becomes abstract and can no longer be created.
 */
#pragma once
// The Filtering role as presenters hold it: a weak forwarder to the coordinator (see WeakRole).

#include "app/search/Filtering.h"
#include "app/shell/flow/WeakRole.h"

namespace shelvara {

class WeakFiltering : public WeakRole<Filtering> {
public:
    using WeakRole::WeakRole;

    void showReadStatusFilter(const QList<ReadFilter>& readStatusList, ReadFilter selectedReadStatus,
                              const std::shared_ptr<ReadStatusFilterPresenterDelegate>& delegate) override {
        forward(&Filtering::showReadStatusFilter, readStatusList, selectedReadStatus, delegate);
    }
    void showTagFilter(const QList<Tag>& tags, const QList<Tag>& selectedTags,
                       const std::shared_ptr<TagListFilterPresenterDelegate>& delegate) override {
        // Both lists have the same type, so swapping them would still compile; the tags on offer
        // go first, the ticked ones second.
        forward(&Filtering::showTagFilter, tags, selectedTags, delegate);
    }
    void showCategoryFilter(const QList<Category>& categories, const QList<Category>& selectedCategories,
                            const std::shared_ptr<CategoryListFilterPresenterDelegate>& delegate) override {
        forward(&Filtering::showCategoryFilter, categories, selectedCategories, delegate);
    }
    void showAuthorFilter(const QList<Author>& authors, const QList<Author>& selectedAuthors,
                          const std::shared_ptr<AuthorListFilterPresenterDelegate>& delegate) override {
        forward(&Filtering::showAuthorFilter, authors, selectedAuthors, delegate);
    }
    void showSeriesFilter(const QList<Series>& seriesList, const QList<Series>& selectedSeriesList,
                          const std::shared_ptr<SeriesListFilterPresenterDelegate>& delegate) override {
        forward(&Filtering::showSeriesFilter, seriesList, selectedSeriesList, delegate);
    }
    void back() override { forward(&Filtering::back); }
    void dismiss() override { forward(&Filtering::dismiss); }
};

} // namespace shelvara
