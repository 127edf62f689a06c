#pragma once
// The list coordinator's role as the presenter holds it: each call goes to the coordinator while it exists
// and does nothing after, so that a list evicted from the sidebar is released with its screen and presenter
// instead of keeping itself alive through them.

#include "app/lists/Listing.h"
#include "app/shell/flow/WeakRole.h"

namespace shelvara {

class WeakListing : public WeakRole<Listing> {
public:
    using WeakRole::WeakRole;

    void showDetail(const Book& book) override { forward(&Listing::showDetail, book); }
    void showTagging(const QList<Tag>& selectedTags,
                     const std::shared_ptr<TaggingCoordinatorDelegate>& delegate) override {
        forward(&Listing::showTagging, selectedTags, delegate);
    }
    void showSeriesAdding(const std::optional<Series>& selectedSeries,
                          const std::shared_ptr<SeriesAddingCoordinatorDelegate>& delegate) override {
        forward(&Listing::showSeriesAdding, selectedSeries, delegate);
    }
    void showSort(const QList<Sort>& selectedSort,
                  const std::shared_ptr<SortingCoordinatorDelegate>& delegate) override {
        forward(&Listing::showSort, selectedSort, delegate);
    }
    void showFilter(const Filter& selectedFilter, const BookListType& bookListType,
                    const std::shared_ptr<FilteringCoordinatorDelegate>& delegate) override {
        forward(&Listing::showFilter, selectedFilter, bookListType, delegate);
    }
    void dismiss() override { forward(&Listing::dismiss); }
};

} // namespace shelvara
