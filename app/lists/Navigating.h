#pragma once
// What the library and wishlist presenter asks of its tab's coordinator: every flow the list starts opens
// modally over the tab. The delegates are held weakly by the flows.

#include "app/shell/flow/FilteringCoordinatorDelegate.h"
#include "app/shell/flow/SeriesAddingCoordinatorDelegate.h"
#include "app/shell/flow/SortingCoordinatorDelegate.h"
#include "app/shell/flow/TaggingCoordinatorDelegate.h"
#include "kit/model/Book.h"
#include "kit/model/BookListType.h"

#include <memory>
#include <optional>

namespace shelvara {

class Navigating {
public:
    virtual ~Navigating() = default;
    // The online search, with an optional initial text.
    virtual void search(const std::optional<QString>& text) = 0;
    virtual void scan() = 0;
    virtual void insert() = 0;
    virtual void showDetail(const Book& book) = 0;
    virtual void showOnboarding() = 0;
    virtual void showTagging(const QList<Tag>& selectedTags,
                             const std::shared_ptr<TaggingCoordinatorDelegate>& delegate) = 0;
    virtual void showSeriesAdding(const std::optional<Series>& selectedSeries,
                                  const std::shared_ptr<SeriesAddingCoordinatorDelegate>& delegate) = 0;
    virtual void showSettings() = 0;
    virtual void showSort(const QList<Sort>& selectedSort,
                          const std::shared_ptr<SortingCoordinatorDelegate>& delegate) = 0;
    virtual void showFilter(const Filter& selectedFilter, const BookListType& bookListType,
                            const std::shared_ptr<FilteringCoordinatorDelegate>& delegate) = 0;
};

} // namespace shelvara
