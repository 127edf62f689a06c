#pragma once
// The coordinator of one book list (a reading status, a series, a tag) opened from the sidebar or, as a
// sheet with a dismiss button, from the statistics: puts the book collection screen with its presenter at
// the root of its navigation controller and opens the flows the list starts. It ends itself by reporting
// to its parent, when it has one.

#include "app/lists/Listing.h"
#include "app/shell/flow/Coordinator.h"
#include "app/shell/startup/AppLinks.h"
#include "kit/model/BookListType.h"

#include <memory>

namespace shelvara {

class RepositoryFactory;
class SearchableBookListCollectionViewController;

class ListCoordinator : public BaseCoordinator, public Listing {
public:
    ListCoordinator(bool showDismiss, BookListType bookListType, AppLinks links,
                    std::shared_ptr<RepositoryFactory> repositoryFactory,
                    std::shared_ptr<platform::NavigationController> navigationController);

    bool showDismiss() const { return m_showDismiss; }
    const BookListType& bookListType() const { return m_bookListType; }
    std::shared_ptr<RepositoryFactory> repositoryFactory() const { return m_repositoryFactory; }
    std::shared_ptr<SearchableBookListCollectionViewController> rootScreen() const { return m_screen.lock(); }

    void start() override;

    // Listing
    void showDetail(const Book& book) override;
    void showTagging(const QList<Tag>& selectedTags,
                     const std::shared_ptr<TaggingCoordinatorDelegate>& delegate) override;
    void showSeriesAdding(const std::optional<Series>& selectedSeries,
                          const std::shared_ptr<SeriesAddingCoordinatorDelegate>& delegate) override;
    void showSort(const QList<Sort>& selectedSort,
                  const std::shared_ptr<SortingCoordinatorDelegate>& delegate) override;
    void showFilter(const Filter& selectedFilter, const BookListType& bookListType,
                    const std::shared_ptr<FilteringCoordinatorDelegate>& delegate) override;
    void dismiss() override;

private:
    bool m_showDismiss;
    BookListType m_bookListType;
    AppLinks m_links;
    std::shared_ptr<RepositoryFactory> m_repositoryFactory;
    std::weak_ptr<SearchableBookListCollectionViewController> m_screen;
};

} // namespace shelvara
