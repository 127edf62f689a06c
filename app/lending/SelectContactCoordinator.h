#pragma once
// The flow of the contact picker of a loan: the pick list of contacts at the root of its navigation
// controller, driven by a SelectContactPresenter whose delegate (the opener's presenter) receives the chosen
// contact. An opener starts it as a presented child:
//
//     auto picker = std::make_shared<SelectContactCoordinator>(
//         platform::ViewController::make<MainNavigationController>(), repositoryFactory);
//     picker->setDelegate(detailsPresenter); // a std::shared_ptr<SelectContactPresenterDelegate>
//     startPresentedChild(picker);
//
// Choosing a contact, the close button and a failed load end the flow through the parent's childDidFinish,
// as does the user closing the sheet; only a choice reaches the delegate.

#include "app/lending/ContactSelecting.h"
#include "app/shell/flow/Coordinator.h"
#include "app/shell/flow/SelectContactPresenterDelegate.h"

#include <memory>

namespace shelvara {

class RepositoryFactory;
class SelectableListViewController;

class SelectContactCoordinator : public BaseCoordinator, public ContactSelecting {
public:
    SelectContactCoordinator(std::shared_ptr<platform::NavigationController> navigationController,
                             std::shared_ptr<RepositoryFactory> repositoryFactory);

    void setDelegate(std::weak_ptr<SelectContactPresenterDelegate> delegate) {
        m_delegate = std::move(delegate);
    }
    std::shared_ptr<SelectableListViewController> rootScreen() const { return m_screen.lock(); }

    void start() override;

    // ContactSelecting
    void finish() override;
    void showAddContact(NewContact::Handler save) override;

private:
    std::shared_ptr<RepositoryFactory> m_repositoryFactory;
    std::weak_ptr<SelectContactPresenterDelegate> m_delegate;
    std::weak_ptr<SelectableListViewController> m_screen;
};

} // namespace shelvara
