#include "app/lending/SelectContactCoordinator.h"

#include "app/lending/NewContactAlert.h"
#include "app/lending/SelectContactPresenter.h"
#include "app/shell/controls/SelectableListViewController.h"
#include "app/shell/flow/Storyboarded.h"
#include "app/shell/startup/RepositoryFactory.h"

namespace shelvara {

namespace {

// The picker's role as its presenter holds it: the screen owns the presenter, so a strong hold would keep
// the flow alive through its own screen.
class WeakContactSelecting : public ContactSelecting {
public:
    // Once the coordinator is gone, both calls do nothing, so a late answer in the presenter can
    // still call them.
    explicit WeakContactSelecting(std::weak_ptr<ContactSelecting> target) : m_target(std::move(target)) {}
    void finish() override {
        if (auto target = m_target.lock())
            target->finish();
    }
    void showAddContact(NewContact::Handler save) override {
        if (auto target = m_target.lock())
            target->showAddContact(std::move(save));
    }

private:
    std::weak_ptr<ContactSelecting> m_target;
};

} // namespace

SelectContactCoordinator::SelectContactCoordinator(
    std::shared_ptr<platform::NavigationController> navigationController,
    std::shared_ptr<RepositoryFactory> repositoryFactory)
    : BaseCoordinator(std::move(navigationController)), m_repositoryFactory(std::move(repositoryFactory)) {}

void SelectContactCoordinator::start() {
    auto navigation = navigationController();
    // A second start while the screen lives is ignored, so the picker is not pushed twice.
    if (!navigation || !m_screen.expired())
        return;
    navigation->setDelegate(
        std::static_pointer_cast<platform::NavigationControllerDelegate>(shared_from_this()));
    auto screen = Storyboarded<SelectableListViewController>::instantiate(AppStoryboard::search);
    auto role = std::make_shared<WeakContactSelecting>(
        std::dynamic_pointer_cast<ContactSelecting>(shared_from_this()));
    auto presenter = std::make_shared<SelectContactPresenter>(m_repositoryFactory->lendService(),
                                                              m_repositoryFactory->feedbackService(), role);
    // The delegate is handed over once, here; a setDelegate on the coordinator after start() does
    // not reach this presenter.
    presenter->setDelegate(m_delegate);
    screen->presenter = presenter;
    // The coordinator keeps only a weak reference. The local pointer holds the screen until the
    // push.
    m_screen = screen;
    navigation->pushViewController(screen, false);
}

void SelectContactCoordinator::finish() {
    // The parent may drop its reference to this flow inside childDidFinish, so a local one keeps
    // the object alive until the call returns.
    auto self = shared_from_this();
    if (auto parent = parentCoordinator()) {
        parent->childDidFinish(self);
        return;
    }
    // Started without a parent: take the sheet down and the screens with it.
    if (auto presented = flowViewController()) {
        // The sheet and this flow are handed over for the later teardown before the dismissal
        // begins.
        tearDownLater({presented}, {self});
        presented->dismissFromPresenter(true);
    }
}

void SelectContactCoordinator::showAddContact(NewContact::Handler save) {
    auto navigation = navigationController();
    if (!navigation)
        return;
    navigation->present(NewContactAlert::make(std::move(save)), true);
}

} // namespace shelvara
