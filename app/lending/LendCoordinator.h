#pragma once
// The lending flow: the lending list at the root of the navigation controller it is given and, over it, a
// sheet for the books lent to a contact, on that one the picker of the contact's lent books or the details
// of a book, each presented by the most recent sheet still up. The settings start it for their "LoanedOut"
// row, through the screen providers, as any coordinator may:
//
//     auto lending = ScreenProviders::installed().lending(
//         platform::ViewController::make<MainNavigationController>(), repositoryFactory, links);
//     lending->setParentCoordinator(weak_from_this());
//     childCoordinators().push_back(lending);
//     lending->start(); // then show lending->navigationController()
//
// The flow never reports its own end: closing one of its sheets closes that sheet only. When its parent
// drops it, the sheets still up go with it.

#include "app/lending/Lending.h"
#include "app/shell/flow/Coordinator.h"
#include "app/shell/startup/AppLinks.h"

#include <memory>

namespace shelvara {

class LendListViewController;
class RepositoryFactory;

class LendCoordinator : public BaseCoordinator, public Lending {
public:
    // links: the support address and web links the settings hand over; the flow itself uses none of them.
    LendCoordinator(std::shared_ptr<platform::NavigationController> navigationController,
                    std::shared_ptr<RepositoryFactory> repositoryFactory, AppLinks links = {});

    const std::shared_ptr<RepositoryFactory>& repositoryFactory() const { return m_repositoryFactory; }
    const AppLinks& links() const { return m_links; }
    std::shared_ptr<LendListViewController> rootScreen() const { return m_screen.lock(); }

    void start() override;

    // Lending
    void showLentBooks(const Contact& contact) override;
    void showDetails(const Book& book) override;
    void selectLentBooks(const Contact& contact, const QStringList& bookIds,
                         const std::shared_ptr<LendBookListSelectPresenterDelegate>& delegate) override;
    void dismissPresented() override;
    void showAddContact(NewContact::Handler save) override;

    // The user closed one of the flow's sheets: that sheet leaves the stack; the flow goes on.
    void presentationDidDismiss(platform::ViewController& presented) override;
    // The parent dropped the flow: the sheets still up are taken down.
    void flowDidEnd() override;

private:
    // Presents the controller over the most recent sheet (or the lending list) and, once it is up, records
    // it on childViewControllerStack.
    void presentSheet(const std::shared_ptr<platform::ViewController>& controller);
    std::shared_ptr<Lending> weakRole();

    std::shared_ptr<RepositoryFactory> m_repositoryFactory;
    AppLinks m_links;
    std::weak_ptr<LendListViewController> m_screen;
};

} // namespace shelvara
