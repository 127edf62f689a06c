#pragma once
// The logic of the picker of a contact's lent books: every book of the library and the wishlist that is lent
// to no one or to this contact, by title, narrowed by the search text; the contact's books ticked. The user
// ticks books to lend them and unticks books to take them back. The left button closes the picker while the
// choice equals the one it opened with and saves it otherwise; saving hands the choice and the opening
// choice to the delegate and closes the picker.
//
// The books ticked at the opening are the contact's books as the picker's first full load finds them in the
// store, so that what the user sees ticked is what is lent, whatever page or search the opener showed; a
// book never shown ticked is never taken back.
//
// Repository answers arrive on the store's queue; the presenter moves to the main queue before it touches
// anything.

#include "app/lending/LendBookListSelectPresenterDelegate.h"
#include "app/lending/Lending.h"
#include "app/shell/controls/SelectableListPresenterProtocol.h"
#include "app/shell/controls/SelectableListViewProtocol.h"
#include "kit/persistence/LocalBookRepository.h"
#include "kit/services/FeedbackService.h"
#include "kit/services/FilterService.h"

#include <QStringList>
#include <memory>
#include <optional>

namespace shelvara {

class LendBookListSelectPresenter : public SelectableListPresenterProtocol,
                                    public std::enable_shared_from_this<LendBookListSelectPresenter> {
public:
    LendBookListSelectPresenter(std::shared_ptr<LocalBookRepository> localBookRepository,
                                std::shared_ptr<FilterService> filterService,
                                std::shared_ptr<FeedbackService> feedbackService,
                                std::shared_ptr<Lending> lendCoordinator, Contact contact,
                                QStringList bookIds,
                                std::weak_ptr<LendBookListSelectPresenterDelegate> delegate);

    // State, for tests.
    const QStringList& startSelectedBookIds() const { return m_startSelectedBookIds; }
    const QStringList& selectedBookIds() const { return m_selectedBookIds; }
    const std::optional<QString>& currentSearch() const { return m_search; }
    // Whether the choice equals the one the picker opened with (as sets).
    bool isUnchanged() const;

    // SelectableListPresenterProtocol
    std::optional<std::vector<KeyAction>> keyActions() const override;
    void attach(const std::shared_ptr<SelectableListViewProtocol>& view) override;
    void detachView() override;
    void viewWillDisappear() override {}
    void search(const QString& text) override;
    void cancelSearch() override;
    void didSelect(const SelectableItem& item) override;
    // The Save button and the close button and their key command all save.
    void done() override;
    void dismiss() override;
    bool isSelected(const SelectableItem& item) const override;

    void saveDidTap();

private:
    void fetchBooks();
    void didFetchBooks(QList<Book> books, bool searched);
    void rebuildSaveButton();

    std::weak_ptr<SelectableListViewProtocol> m_view;
    // The loans chosen are on their way to the store.
    bool m_saving = false;
    std::shared_ptr<LocalBookRepository> m_localBookRepository;
    std::shared_ptr<FilterService> m_filterService;
    std::shared_ptr<FeedbackService> m_feedbackService;
    std::shared_ptr<Lending> m_lendCoordinator;
    std::optional<QString> m_search;
    Contact m_contact;
    QStringList m_startSelectedBookIds;
    QStringList m_selectedBookIds;
    std::weak_ptr<LendBookListSelectPresenterDelegate> m_delegate;
    // The opening choice was read from the store (the first load without a search).
    bool m_startRead = false;
    bool m_toggled = false;
};

} // namespace shelvara
