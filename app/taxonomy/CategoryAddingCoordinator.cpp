/*
 * Runs the category picker: start builds the screen and its presenter, and the presenter answers
 * through one of two roles this coordinator plays. Save arrives in categoryListDidFinish, which
 * passes the selection to the delegate; giving up arrives in finish, which passes nothing. Both
 * end by reporting the flow finished.
 */
#include "app/taxonomy/CategoryAddingCoordinator.h"

#include "app/shell/flow/Storyboarded.h"
#include "app/shell/startup/RepositoryFactory.h"
#include "app/shell/window/MainNavigationController.h"
#include "app/taxonomy/CategoryListPresenter.h"
#include "app/taxonomy/InsertListViewController.h"
#include "app/taxonomy/WeakCategoryAdding.h"

namespace shelvara {

CategoryAddingCoordinator::CategoryAddingCoordinator(
    std::shared_ptr<platform::NavigationController> navigationController,
    std::shared_ptr<RepositoryFactory> repositoryFactory, QList<Category> selectedCategories, bool selectable)
    : ListPickerCoordinator(std::move(navigationController), std::move(repositoryFactory), selectable),
      m_selectedCategories(std::move(selectedCategories)) {}

std::shared_ptr<CategoryAddingCoordinator> CategoryAddingCoordinator::startPicker(
    Coordinator& parent, std::shared_ptr<RepositoryFactory> repositoryFactory,
    QList<Category> selectedCategories, std::weak_ptr<CategoryAddingCoordinatorDelegate> delegate) {
    auto picker = makePicker<CategoryAddingCoordinator>(std::move(repositoryFactory),
                                                        std::move(selectedCategories), std::move(delegate));
    parent.startPresentedChild(picker);
    return picker;
}

void CategoryAddingCoordinator::start() {
    // Throws unless a shared_ptr already owns the coordinator, so start cannot run from the
    // constructor.
    auto self = shared_from_this();
    auto factory = repositoryFactory();
    auto screen = Storyboarded<InsertListViewController>::instantiate(AppStoryboard::search);
    auto presenter = std::make_shared<CategoryListPresenter>(
        m_selectedCategories, selectable(), factory->localCategoryRepository(),
        factory->localBookRepository(), factory->feedbackService(),
        std::make_shared<WeakCategoryAdding>(std::dynamic_pointer_cast<CategoryAdding>(self)));
    presenter->setDelegate(std::dynamic_pointer_cast<CategoryListPresenterDelegate>(self));
    // The screen gets its presenter before showList puts it up, so that it has one to attach to
    // when it loads.
    screen->presenter = presenter;
    showList(screen);
}

bool CategoryAddingCoordinator::isList(const platform::ViewController& screen) const {
    return dynamic_cast<const InsertListViewController*>(&screen) != nullptr;
}

void CategoryAddingCoordinator::finish() {
    popAndReportFinished();
}

void CategoryAddingCoordinator::categoryListDidFinish(const QList<Category>& selectedCategories) {
    // Holds the coordinator until the end of the call, since the delegate or the parent may let go
    // of it meanwhile.
    const auto self = shared_from_this();
    // With the delegate gone the selection is dropped, but the parent still hears that the flow is
    // over.
    if (auto delegate = m_delegate.lock())
        delegate->didSelectCategories(selectedCategories);
    reportFinished();
}

} // namespace shelvara
