#pragma once
// What the filter screen and its choice lists ask of the filter flow: push the choice list of a field with
// the values on offer and the current choice, go back from a list, and close the flow without a result.
// The delegates are held weakly.

#include "app/search/AuthorListFilterPresenterDelegate.h"
#include "app/search/CategoryListFilterPresenterDelegate.h"
#include "app/search/ReadStatusFilterPresenterDelegate.h"
#include "app/search/SeriesListFilterPresenterDelegate.h"
#include "app/search/TagListFilterPresenterDelegate.h"

#include <memory>

namespace shelvara {

class Filtering {
public:
    virtual ~Filtering() = default;
    virtual void showReadStatusFilter(const QList<ReadFilter>& readStatusList, ReadFilter selectedReadStatus,
                                      const std::shared_ptr<ReadStatusFilterPresenterDelegate>& delegate) = 0;
    virtual void showTagFilter(const QList<Tag>& tags, const QList<Tag>& selectedTags,
                               const std::shared_ptr<TagListFilterPresenterDelegate>& delegate) = 0;
    virtual void showCategoryFilter(const QList<Category>& categories, const QList<Category>& selectedCategories,
                                    const std::shared_ptr<CategoryListFilterPresenterDelegate>& delegate) = 0;
    virtual void showAuthorFilter(const QList<Author>& authors, const QList<Author>& selectedAuthors,
                                  const std::shared_ptr<AuthorListFilterPresenterDelegate>& delegate) = 0;
    virtual void showSeriesFilter(const QList<Series>& seriesList, const QList<Series>& selectedSeriesList,
                                  const std::shared_ptr<SeriesListFilterPresenterDelegate>& delegate) = 0;
    // Pops the choice list on top.
    virtual void back() = 0;
    // Ends the flow without a result.
    virtual void dismiss() = 0;
};

} // namespace shelvara
