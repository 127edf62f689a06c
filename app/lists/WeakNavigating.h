#pragma once
// The library coordinator's role as the presenter holds it: each call goes to the coordinator while it
// exists and does nothing after. Handing the presenter the coordinator itself would tie the coordinator, its
// navigation controller, the screen and the presenter into a cycle that is never released.

#include "app/lists/Navigating.h"
#include "app/shell/flow/WeakRole.h"

namespace shelvara {

class WeakNavigating : public WeakRole<Navigating> {
public:
    using WeakRole::WeakRole;

    void search(const std::optional<QString>& text) override { forward(&Navigating::search, text); }
    void scan() override { forward(&Navigating::scan); }
    void insert() override { forward(&Navigating::insert); }
    void showDetail(const Book& book) override { forward(&Navigating::showDetail, book); }
    void showOnboarding() override { forward(&Navigating::showOnboarding); }
    void showTagging(const QList<Tag>& selectedTags,
                     const std::shared_ptr<TaggingCoordinatorDelegate>& delegate) override {
        forward(&Navigating::showTagging, selectedTags, delegate);
    }
    void showSeriesAdding(const std::optional<Series>& selectedSeries,
                          const std::shared_ptr<SeriesAddingCoordinatorDelegate>& delegate) override {
        forward(&Navigating::showSeriesAdding, selectedSeries, delegate);
    }
    void showSettings() override { forward(&Navigating::showSettings); }
    void showSort(const QList<Sort>& selectedSort,
                  const std::shared_ptr<SortingCoordinatorDelegate>& delegate) override {
        forward(&Navigating::showSort, selectedSort, delegate);
    }
    void showFilter(const Filter& selectedFilter, const BookListType& bookListType,
                    const std::shared_ptr<FilteringCoordinatorDelegate>& delegate) override {
        forward(&Navigating::showFilter, selectedFilter, bookListType, delegate);
    }
};

} // namespace shelvara
