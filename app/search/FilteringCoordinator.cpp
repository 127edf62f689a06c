/*
 * Carries the filter flow from its first screen to its result. start() pushes the filter screen
 * and gives the screen's presenter this object in two roles, as its Filtering and as its delegate.
 * Requests made through Filtering then push choice lists by way of pushList(), and each list's
 * presenter gets the caller's target as its own delegate. didApply() hands the filter out and
 * dismiss() ends the flow through the parent. A shared_ptr must own the coordinator before
 * start(), as shared_from_this() throws otherwise.
 */
#include "app/search/FilteringCoordinator.h"

#include "app/search/AuthorListFilterPresenter.h"
#include "app/search/CategoryListFilterPresenter.h"
#include "app/search/ChoiceOrder.h"
#include "app/search/FilterPresenter.h"
#include "app/search/FilterViewController.h"
#include "app/search/ReadStatusFilterPresenter.h"
#include "app/search/SeriesListFilterPresenter.h"
#include "app/search/TagListFilterPresenter.h"
#include "app/shell/controls/SelectableListViewController.h"
#include "app/shell/flow/Storyboarded.h"
#include "app/shell/startup/RepositoryFactory.h"

namespace shelvara {

// The filter kept here is the one the flow opens with; didApply() passes the new one on and leaves
// this member unchanged.
FilteringCoordinator::FilteringCoordinator(std::shared_ptr<platform::NavigationController> navigationController,
                                           std::shared_ptr<RepositoryFactory> repositoryFactory,
                                           Filter selectedFilter, BookListType bookListType)
    : BaseCoordinator(std::move(navigationController)), m_repositoryFactory(std::move(repositoryFactory)),
      m_selectedFilter(std::move(selectedFilter)), m_bookListType(std::move(bookListType)) {}

void FilteringCoordinator::start() {
    auto navigation = navigationController();
    if (!navigation)
        return;
    // Both delegates are in place before the first push below.
    navigation->setPresentationDelegate(
        std::static_pointer_cast<platform::PresentationDelegate>(shared_from_this()));
    navigation->setDelegate(
        std::static_pointer_cast<platform::NavigationControllerDelegate>(shared_from_this()));
    auto screen = Storyboarded<FilterViewController>::instantiate(AppStoryboard::search);
    // The cast to Filtering has to be dynamic: shared_from_this() is typed as a base class that is
    // not related to Filtering.
    auto presenter = FilterPresenter::make(m_repositoryFactory->localBookRepository(),
                                           m_repositoryFactory->feedbackService(),
                                           m_repositoryFactory->filterService(),
                                           std::dynamic_pointer_cast<Filtering>(shared_from_this()),
                                           m_bookListType, m_selectedFilter);
    presenter->delegate = std::dynamic_pointer_cast<FilterPresenterDelegate>(shared_from_this());
    screen->presenter = presenter;
    // Held weakly, so the coordinator does not keep the screen alive and rootScreen() gives null
    // once it is gone.
    m_screen = screen;
    navigation->pushViewController(screen, false);
}

// Shared last step of the five show methods. The caller sets the presenter's delegate first;
// without a navigation controller nothing is pushed.
void FilteringCoordinator::pushList(const std::shared_ptr<SelectableListPresenterProtocol>& presenter) {
    auto navigation = navigationController();
    if (!navigation)
        return;
    auto screen = Storyboarded<SelectableListViewController>::instantiate(AppStoryboard::search);
    screen->presenter = presenter;
    navigation->pushViewController(screen, true);
}

// The statuses keep the order they came in, while the other four lists are sorted for display.
void FilteringCoordinator::showReadStatusFilter(const QList<ReadFilter>& readStatusList,
                                                ReadFilter selectedReadStatus,
                                                const std::shared_ptr<ReadStatusFilterPresenterDelegate>& target) {
    auto presenter = std::make_shared<ReadStatusFilterPresenter>(
        std::dynamic_pointer_cast<Filtering>(shared_from_this()), readStatusList, selectedReadStatus);
    presenter->delegate = target;
    pushList(presenter);
}

// Only the tags on offer are sorted; the selected ones are passed on in the order received.
void FilteringCoordinator::showTagFilter(const QList<Tag>& tags, const QList<Tag>& selectedTags,
                                         const std::shared_ptr<TagListFilterPresenterDelegate>& target) {
    auto presenter = std::make_shared<TagListFilterPresenter>(
        std::dynamic_pointer_cast<Filtering>(shared_from_this()), ChoiceOrder::sorted(tags), selectedTags);
    presenter->delegate = target;
    pushList(presenter);
}

void FilteringCoordinator::showCategoryFilter(const QList<Category>& categories,
                                              const QList<Category>& selectedCategories,
                                              const std::shared_ptr<CategoryListFilterPresenterDelegate>& target) {
    auto presenter = std::make_shared<CategoryListFilterPresenter>(
        std::dynamic_pointer_cast<Filtering>(shared_from_this()), ChoiceOrder::sorted(categories),
        selectedCategories);
    presenter->delegate = target;
    pushList(presenter);
}

void FilteringCoordinator::showAuthorFilter(const QList<Author>& authors, const QList<Author>& selectedAuthors,
                                            const std::shared_ptr<AuthorListFilterPresenterDelegate>& target) {
    auto presenter = std::make_shared<AuthorListFilterPresenter>(
        std::dynamic_pointer_cast<Filtering>(shared_from_this()), ChoiceOrder::sorted(authors), selectedAuthors);
    presenter->delegate = target;
    pushList(presenter);
}

void FilteringCoordinator::showSeriesFilter(const QList<Series>& seriesList,
                                            const QList<Series>& selectedSeriesList,
                                            const std::shared_ptr<SeriesListFilterPresenterDelegate>& target) {
    auto presenter = std::make_shared<SeriesListFilterPresenter>(
        std::dynamic_pointer_cast<Filtering>(shared_from_this()), ChoiceOrder::sorted(seriesList),
        selectedSeriesList);
    presenter->delegate = target;
    pushList(presenter);
}

void FilteringCoordinator::back() {
    if (auto navigation = navigationController())
        navigation->popViewController(true);
}

// The temporary from shared_from_this() keeps this object alive until the call returns, even if
// the parent drops its own reference. Without a parent nothing happens.
void FilteringCoordinator::dismiss() {
    if (auto parent = parentCoordinator())
        parent->childDidFinish(shared_from_this());
}

// The target is told before dismiss(), since the coordinator may be released once the flow has
// ended. If the target is already gone, the flow still ends.
void FilteringCoordinator::didApply(const Filter& filter) {
    if (auto target = delegate.lock())
        target->didApplyFilter(filter);
    dismiss();
}

} // namespace shelvara
