#pragma once
// The logic of the lending list: every stored contact with the number of books lent to it, the most lent to
// first, narrowed by the search text; adding a contact through the flow's alert, deleting one, opening a
// contact's lent books. It reloads when the store announces a change: at once while the screen is visible,
// else once when it appears again. It never changes its list after its own writes; the change notice that
// follows each save does.
//
// Repository answers arrive on the store's queue; the presenter moves to the main queue before it touches
// its lists, the screen or the feedback service. Main thread only otherwise.

#include "app/lending/LendListPresenterProtocol.h"
#include "app/lending/LendListViewProtocol.h"
#include "app/lending/Lending.h"
#include "app/shell/flow/SavingState.h"
#include "app/shell/flow/StoreChangeReload.h"
#include "kit/persistence/LocalBookRepository.h"
#include "kit/persistence/LocalContactRepository.h"
#include "kit/services/FeedbackService.h"
#include "kit/services/FilterService.h"
#include "platform/core/NotificationCenter.h"

#include <QList>
#include <memory>
#include <optional>

namespace shelvara {

class LendListPresenter : public LendListPresenterProtocol,
                          public std::enable_shared_from_this<LendListPresenter> {
public:
    LendListPresenter(std::shared_ptr<LocalBookRepository> localBookRepository,
                      std::shared_ptr<LocalContactRepository> localContactRepository,
                      std::shared_ptr<FeedbackService> feedbackService,
                      std::shared_ptr<FilterService> filterService,
                      platform::NotificationCenter& notificationCenter,
                      std::shared_ptr<Lending> lendCoordinator);
    ~LendListPresenter() override;

    // State, for tests.
    const std::optional<QString>& currentSearch() const { return m_search; }
    const QList<Contact>& allContacts() const { return m_allContacts; }
    const QList<Contact>& filteredContacts() const { return m_filteredContacts; }
    bool toReload() const { return m_storeChanges.pending(); }

    // LendListPresenterProtocol
    void attach(const std::shared_ptr<LendListViewProtocol>& view) override;
    void detachView() override;
    void viewDidAppear() override;
    void didSelect(const Contact& contact) override;
    void addContact() override;
    void remove(const Contact& contact) override;
    void search(const QString& text) override;
    void cancelSearch() override;

    // The store announced a change.

private:
    void fetchContacts();
    void didFetchContacts(const QList<Contact>& contacts);
    void storeContact(const std::optional<QString>& name, const std::optional<QString>& surname);
    void giveFeedback(const platform::Result<bool>& result);
    void showFiltered();

    std::weak_ptr<LendListViewProtocol> m_view;
    SavingState m_saving;
    std::shared_ptr<LocalBookRepository> m_localBookRepository;
    std::shared_ptr<LocalContactRepository> m_localContactRepository;
    std::shared_ptr<FeedbackService> m_feedbackService;
    std::shared_ptr<FilterService> m_filterService;
    std::shared_ptr<Lending> m_lendCoordinator;
    std::optional<QString> m_search;
    QList<Contact> m_allContacts;
    QList<Contact> m_filteredContacts;
    // Last, so that it goes first: no notice reaches a presenter being destroyed.
    StoreChangeReload m_storeChanges;
};

} // namespace shelvara
