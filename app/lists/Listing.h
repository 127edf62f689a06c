#pragma once
// What the presenter of a reading-status, series or tag list asks of its list coordinator: the details of
// a book, the pickers of the bulk actions, the sort and filter flows, and ending the list.

#include "app/shell/flow/FilteringCoordinatorDelegate.h"
#include "app/shell/flow/SeriesAddingCoordinatorDelegate.h"
#include "app/shell/flow/SortingCoordinatorDelegate.h"
#include "app/shell/flow/TaggingCoordinatorDelegate.h"
#include "kit/model/Book.h"
#include "kit/model/BookListType.h"

#include <memory>
#include <optional>

namespace shelvara {

class Listing {
public:
    virtual ~Listing() = default;
    virtual void showDetail(const Book& book) = 0;
    virtual void showTagging(const QList<Tag>& selectedTags,
                             const std::shared_ptr<TaggingCoordinatorDelegate>& delegate) = 0;
    virtual void showSeriesAdding(const std::optional<Series>& selectedSeries,
                                  const std::shared_ptr<SeriesAddingCoordinatorDelegate>& delegate) = 0;
    virtual void showSort(const QList<Sort>& selectedSort,
                          const std::shared_ptr<SortingCoordinatorDelegate>& delegate) = 0;
    virtual void showFilter(const Filter& selectedFilter, const BookListType& bookListType,
                            const std::shared_ptr<FilteringCoordinatorDelegate>& delegate) = 0;
    // Ends the list when it was opened by a parent flow; nothing otherwise.
    virtual void dismiss() = 0;
};

} // namespace shelvara
