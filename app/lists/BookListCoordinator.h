#pragma once
// What the coordinators of the book lists share (the Library and Wishlist tabs, the list of a reading
// status, series or tag): the flows a list opens over itself, each made by the area that owns it through
// the screen providers: the details of a book, the tag and series pickers of the bulk actions, and the
// sort and filter flows. Role is the list presenter's role (Listing or Navigating) these implement.

#include "app/shell/flow/Coordinator.h"
#include "app/shell/flow/ScreenProviders.h"

#include <memory>
#include <optional>

namespace shelvara {

class RepositoryFactory;

template <class Role> class BookListCoordinator : public BaseCoordinator, public Role {
public:
    std::shared_ptr<RepositoryFactory> repositoryFactory() const { return m_repositoryFactory; }

    void showDetail(const Book& book) override {
        open(ScreenProviders::installed().details(m_repositoryFactory, book, true));
    }
    void showTagging(const QList<Tag>& selectedTags,
                     const std::shared_ptr<TaggingCoordinatorDelegate>& delegate) override {
        open(ScreenProviders::installed().tagPicker(m_repositoryFactory, selectedTags, delegate));
    }
    void showSeriesAdding(const std::optional<Series>& selectedSeries,
                          const std::shared_ptr<SeriesAddingCoordinatorDelegate>& delegate) override {
        open(ScreenProviders::installed().seriesPicker(m_repositoryFactory, selectedSeries, delegate));
    }
    void showSort(const QList<Sort>& selectedSort,
                  const std::shared_ptr<SortingCoordinatorDelegate>& delegate) override {
        open(ScreenProviders::installed().sort(selectedSort, delegate));
    }
    void showFilter(const Filter& selectedFilter, const BookListType& bookListType,
                    const std::shared_ptr<FilteringCoordinatorDelegate>& delegate) override {
        open(
            ScreenProviders::installed().filter(m_repositoryFactory, selectedFilter, bookListType, delegate));
    }

protected:
    BookListCoordinator(std::shared_ptr<platform::NavigationController> navigationController,
                        std::shared_ptr<RepositoryFactory> repositoryFactory)
        : BaseCoordinator(std::move(navigationController)),
          m_repositoryFactory(std::move(repositoryFactory)) {}

    // Presents the flow over the list; nothing when its area is not installed.
    void open(const std::shared_ptr<Coordinator>& flow) {
        if (flow)
            startPresentedChild(flow);
    }

private:
    std::shared_ptr<RepositoryFactory> m_repositoryFactory;
};

} // namespace shelvara
