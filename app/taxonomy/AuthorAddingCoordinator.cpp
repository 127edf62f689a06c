/*
 * Builds the author list screen with its presenter and turns the presenter's two endings into the
 * end of the flow. A confirmed selection arrives through authorListDidFinish and goes to the
 * delegate, while a failed read or Save arrives through finish and pops the list.
 */
#include "app/taxonomy/AuthorAddingCoordinator.h"

#include "app/shell/flow/Storyboarded.h"
#include "app/shell/startup/RepositoryFactory.h"
#include "app/shell/window/MainNavigationController.h"
#include "app/taxonomy/AuthorListPresenter.h"
#include "app/taxonomy/AuthorListViewController.h"
#include "app/taxonomy/WeakAuthorAdding.h"

namespace shelvara {

AuthorAddingCoordinator::AuthorAddingCoordinator(
    std::shared_ptr<platform::NavigationController> navigationController,
    std::shared_ptr<RepositoryFactory> repositoryFactory, QList<Author> selectedAuthors, bool selectable)
    : ListPickerCoordinator(std::move(navigationController), std::move(repositoryFactory), selectable),
      m_selectedAuthors(std::move(selectedAuthors)) {}

std::shared_ptr<AuthorAddingCoordinator> AuthorAddingCoordinator::startPicker(
    Coordinator& parent, std::shared_ptr<RepositoryFactory> repositoryFactory, QList<Author> selectedAuthors,
    std::weak_ptr<AuthorAddingCoordinatorDelegate> delegate) {
    auto picker = makePicker<AuthorAddingCoordinator>(std::move(repositoryFactory),
                                                      std::move(selectedAuthors), std::move(delegate));
    parent.startPresentedChild(picker);
    return picker;
}

void AuthorAddingCoordinator::start() {
    // Needs a shared_ptr to own this coordinator already, so start cannot run from the
    // constructor.
    auto self = shared_from_this();
    auto factory = repositoryFactory();
    // The presenter gets a copy of m_selectedAuthors, so ticks made in the list leave
    // selectedAuthors() as it was passed in.
    auto screen = Storyboarded<AuthorListViewController>::instantiate(AppStoryboard::search);
    auto presenter = std::make_shared<AuthorListPresenter>(
        m_selectedAuthors, selectable(), factory->localAuthorRepository(), factory->localBookRepository(),
        factory->feedbackService(),
        std::make_shared<WeakAuthorAdding>(std::dynamic_pointer_cast<AuthorAdding>(self)));
    presenter->setDelegate(std::dynamic_pointer_cast<AuthorListPresenterDelegate>(self));
    screen->presenter = presenter;
    showList(screen);
}

bool AuthorAddingCoordinator::isList(const platform::ViewController& screen) const {
    return dynamic_cast<const AuthorListViewController*>(&screen) != nullptr;
}

void AuthorAddingCoordinator::finish() {
    popAndReportFinished();
}

void AuthorAddingCoordinator::authorListDidFinish(const QList<Author>& selectedAuthors) {
    // Keeps the coordinator alive to the end of the call, even if the delegate or the parent drops
    // its hold meanwhile.
    const auto self = shared_from_this();
    // With the delegate gone the selection is dropped, but the flow still reports its end.
    if (auto delegate = m_delegate.lock())
        delegate->didSelectAuthors(selectedAuthors);
    reportFinished();
}

} // namespace shelvara
