#pragma once
// The list coordinator's role as the presenter holds it: each call goes to the coordinator while it exists
// and does nothing after, so that a list evicted from the sidebar is released with its screen and presenter
// instead of keeping itself alive through them.

#include "app/lists/Listing.h"

#include <memory>

namespace shelvara {

class WeakListing : public Listing {
public:
    explicit WeakListing(std::weak_ptr<Listing> target) : m_target(std::move(target)) {}

    void showDetail(const Book& book) override {
        if (auto target = m_target.lock())
            target->showDetail(book);
    }
    void showTagging(const QList<Tag>& tags,
                     const std::shared_ptr<TaggingCoordinatorDelegate>& delegate) override {
        if (auto target = m_target.lock())
            target->showTagging(tags, delegate);
    }
    void showSeriesAdding(const std::optional<Series>& series,
                          const std::shared_ptr<SeriesAddingCoordinatorDelegate>& delegate) override {
        if (auto target = m_target.lock())
            target->showSeriesAdding(series, delegate);
    }
    void showSort(const QList<Sort>& sort,
                  const std::shared_ptr<SortingCoordinatorDelegate>& delegate) override {
        if (auto target = m_target.lock())
            target->showSort(sort, delegate);
    }
    void showFilter(const Filter& filter, const BookListType& type,
                    const std::shared_ptr<FilteringCoordinatorDelegate>& delegate) override {
        if (auto target = m_target.lock())
            target->showFilter(filter, type, delegate);
    }
    void dismiss() override {
        if (auto target = m_target.lock())
            target->dismiss();
    }

private:
    std::weak_ptr<Listing> m_target;
};

} // namespace shelvara
