#pragma once
// The filter flow of one book list: the filter screen at the root of the flow's navigation controller, the
// choice list of a field pushed over it (its values sorted for display), the applied filter handed to the
// list before the flow ends, and the end of the flow when the reader closes it or swipes the sheet away.

#include "app/search/FilterPresenterDelegate.h"
#include "app/search/Filtering.h"
#include "app/shell/flow/Coordinator.h"
#include "app/shell/flow/FilteringCoordinatorDelegate.h"
#include "kit/model/BookListType.h"
#include "kit/model/Filter.h"

#include <memory>

namespace shelvara {

class FilterViewController;
class RepositoryFactory;

class FilteringCoordinator : public BaseCoordinator, public Filtering, public FilterPresenterDelegate {
public:
    FilteringCoordinator(std::shared_ptr<platform::NavigationController> navigationController,
                         std::shared_ptr<RepositoryFactory> repositoryFactory, Filter selectedFilter,
                         BookListType bookListType);

    std::weak_ptr<FilteringCoordinatorDelegate> delegate;

    const Filter& selectedFilter() const { return m_selectedFilter; }
    const BookListType& bookListType() const { return m_bookListType; }
    std::shared_ptr<FilterViewController> rootScreen() const { return m_screen.lock(); }

    void start() override;

    // Filtering
    void showReadStatusFilter(const QList<ReadFilter>& readStatusList, ReadFilter selectedReadStatus,
                              const std::shared_ptr<ReadStatusFilterPresenterDelegate>& delegate) override;
    void showTagFilter(const QList<Tag>& tags, const QList<Tag>& selectedTags,
                       const std::shared_ptr<TagListFilterPresenterDelegate>& delegate) override;
    void showCategoryFilter(const QList<Category>& categories, const QList<Category>& selectedCategories,
                            const std::shared_ptr<CategoryListFilterPresenterDelegate>& delegate) override;
    void showAuthorFilter(const QList<Author>& authors, const QList<Author>& selectedAuthors,
                          const std::shared_ptr<AuthorListFilterPresenterDelegate>& delegate) override;
    void showSeriesFilter(const QList<Series>& seriesList, const QList<Series>& selectedSeriesList,
                          const std::shared_ptr<SeriesListFilterPresenterDelegate>& delegate) override;
    void back() override;
    void dismiss() override;

    // FilterPresenterDelegate: the list gets the filter first, then the flow ends.
    void didApply(const Filter& filter) override;

private:
    void pushList(const std::shared_ptr<class SelectableListPresenterProtocol>& presenter);

    std::shared_ptr<RepositoryFactory> m_repositoryFactory;
    Filter m_selectedFilter;
    BookListType m_bookListType;
    std::weak_ptr<FilterViewController> m_screen;
};

} // namespace shelvara
