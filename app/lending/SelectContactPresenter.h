#pragma once
// The logic of the contact picker of a loan: every stored contact by name, narrowed by a search over name,
// surname and full name; a close button and an add button that asks for a new contact and lists it once
// stored. A tap hands the contact to the delegate and closes the picker; a failed load closes it too, after
// the failure was reported.
//
// Service answers arrive on the store's queue; the presenter moves to the main queue before it touches its
// lists, the screen, the delegate, the flow or the feedback service.

#include "app/lending/ContactSelecting.h"
#include "app/shell/controls/SelectableListPresenterProtocol.h"
#include "app/shell/controls/SelectableListViewProtocol.h"
#include "app/shell/flow/SavingState.h"
#include "app/shell/flow/SelectContactPresenterDelegate.h"
#include "kit/services/FeedbackService.h"
#include "kit/services/LendServiceProtocol.h"

#include <QList>
#include <memory>
#include <optional>

namespace shelvara {

class SelectContactPresenter : public SelectableListPresenterProtocol,
                               public std::enable_shared_from_this<SelectContactPresenter> {
public:
    SelectContactPresenter(std::shared_ptr<LendServiceProtocol> lendService,
                           std::shared_ptr<FeedbackService> feedbackService,
                           std::shared_ptr<ContactSelecting> detailCoordinator);

    void setDelegate(std::weak_ptr<SelectContactPresenterDelegate> delegate) {
        m_delegate = std::move(delegate);
    }

    // State, for tests.
    const QList<Contact>& allContacts() const { return m_allContacts; }
    const QList<Contact>& filteredContacts() const { return m_filteredContacts; }
    const std::optional<QString>& currentSearch() const { return m_search; }

    // SelectableListPresenterProtocol
    std::optional<std::vector<KeyAction>> keyActions() const override;
    void attach(const std::shared_ptr<SelectableListViewProtocol>& view) override;
    void detachView() override;
    void viewWillDisappear() override {}
    void search(const QString& text) override;
    void cancelSearch() override;
    void didSelect(const SelectableItem& item) override;
    void done() override {}
    void dismiss() override;
    bool isSelected(const SelectableItem& item) const override;
    // The add button: asks for a new contact.
    void addDidTap() override;

    // The close button (the screen's, through dismiss()).
    void dismissDidTap();

    // Whether the contact matches the lower-cased search text (name, surname or full name contain it).
    static bool matches(const Contact& contact, const QString& loweredSearch);

private:
    void fetchContacts();
    void storeContact(const std::optional<QString>& name, const std::optional<QString>& surname);
    void reloadRows();

    std::weak_ptr<SelectableListViewProtocol> m_view;
    SavingState m_saving;
    std::shared_ptr<LendServiceProtocol> m_lendService;
    std::shared_ptr<FeedbackService> m_feedbackService;
    std::shared_ptr<ContactSelecting> m_detailCoordinator;
    std::weak_ptr<SelectContactPresenterDelegate> m_delegate;
    std::optional<QString> m_search;
    QList<Contact> m_allContacts;
    QList<Contact> m_filteredContacts;
};

} // namespace shelvara
