#pragma once
// The coordinator of the Library tab or the Wishlist tab: puts the book collection screen with its
// presenter at the root of the tab's navigation controller, gives the tab its item, opens the flows the
// list starts, and opens a book named by a link.

#include "app/lists/Navigating.h"
#include "app/shell/flow/Coordinator.h"
#include "app/shell/startup/AppLinks.h"
#include "kit/model/BookState.h"

#include <QString>
#include <memory>

namespace shelvara {

class RepositoryFactory;
class SearchableBookListCollectionViewController;

class NavigateCoordinator : public BaseCoordinator, public Navigating {
public:
    NavigateCoordinator(std::shared_ptr<platform::NavigationController> navigationController,
                        std::shared_ptr<RepositoryFactory> repositoryFactory, BookState bookState,
                        AppLinks links);

    std::shared_ptr<RepositoryFactory> repositoryFactory() const { return m_repositoryFactory; }
    BookState bookState() const { return m_bookState; }
    const AppLinks& links() const { return m_links; }
    // The list screen at the root of the tab, once started.
    std::shared_ptr<SearchableBookListCollectionViewController> rootScreen() const { return m_screen.lock(); }

    void start() override;
    // Opens the stored book one of whose identifiers (store, ISBN-10, ISBN-13, Google Books, Goodreads) is
    // the text; a text that names no book opens nothing.
    void showBook(const QString& id);

    // Navigating
    void search(const std::optional<QString>& text) override;
    void scan() override;
    void insert() override;
    void showDetail(const Book& book) override;
    void showOnboarding() override;
    void showTagging(const QList<Tag>& selectedTags,
                     const std::shared_ptr<TaggingCoordinatorDelegate>& delegate) override;
    void showSeriesAdding(const std::optional<Series>& selectedSeries,
                          const std::shared_ptr<SeriesAddingCoordinatorDelegate>& delegate) override;
    void showSettings() override;
    void showSort(const QList<Sort>& selectedSort,
                  const std::shared_ptr<SortingCoordinatorDelegate>& delegate) override;
    void showFilter(const Filter& selectedFilter, const BookListType& bookListType,
                    const std::shared_ptr<FilteringCoordinatorDelegate>& delegate) override;

private:
    std::shared_ptr<RepositoryFactory> m_repositoryFactory;
    BookState m_bookState;
    AppLinks m_links;
    std::weak_ptr<SearchableBookListCollectionViewController> m_screen;
};

} // namespace shelvara
