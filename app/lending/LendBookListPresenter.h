#pragma once
// The presenter of the books lent to one contact, on the book collection screen in a sheet: the contact's
// books by title, 100 a page, each card with its loan date; search, a book's context menu, opening a book,
// closing the sheet, and the picker of the contact's lent books, whose choice it writes as new loans and
// returns. Paging, reloading after store changes, the context-menu writes and the failure reports are the
// shared ones of the book lists.
//
// Loans are matched by the contact's identifier, never by the whole contact value captured when the sheet
// opened. A book taken back loses its loan and its loan date; a book lent gets today's date from the
// calendar's clock.

#include "app/lending/LendBookListSelectPresenterDelegate.h"
#include "app/lending/Lending.h"
#include "app/shell/books/BookListPresenterBase.h"
#include "app/shell/flow/SavingState.h"
#include "kit/services/UserCalendar.h"

namespace shelvara {

class LendBookListPresenter : public BookListPresenterBase, public LendBookListSelectPresenterDelegate {
public:
    LendBookListPresenter(std::shared_ptr<LocalBookRepository> localBookRepository,
                          std::shared_ptr<LocalTagRepository> localTagRepository,
                          std::shared_ptr<FeedbackService> feedbackService,
                          std::shared_ptr<FilterService> filterService, Contact contact,
                          std::shared_ptr<Lending> lendCoordinator,
                          platform::NotificationCenter& notificationCenter,
                          UserCalendar calendar = UserCalendar());

    const Contact& contact() const { return m_contact; }
    // The identifiers of the books of the last full load, in list order; after a save of the picker, its
    // choice until the next full load.
    const QStringList& bookIds() const { return m_bookIds; }

    // The list keeps no settings of its own: its layout is the standard one and its order the title's.
    BookListType listType() const override { return BookListType::library(); }

    // SearchableBookListPresenterProtocol
    std::shared_ptr<platform::Menu> addMenu() override { return nullptr; }
    std::shared_ptr<platform::Menu> editActionsMenu() override { return nullptr; }
    std::shared_ptr<platform::Menu> actionMenu() override { return nullptr; }
    std::vector<KeyAction> keyActions() const override;
    void attach(const std::shared_ptr<SearchableBookListViewProtocol>& view) override;
    void didSelect(const Book& book) override;
    void dismissDidTap() override;
    void addDidTap() override;
    void sortDidTap() override {}
    void filterDidTap() override {}
    void resetDidTap() override {}
    void additionalActionDidTap() override {}
    void actionDidTap() override {}
    void searchOnlineCommand() override {}
    void insertCommand() override { addDidTap(); }
    void settingsCommand() override {}

    // LendBookListSelectPresenterDelegate
    void didSave(const QStringList& bookIds, const QStringList& startBookIds) override;
    void save(const QStringList& bookIds, const QStringList& startBookIds,
              std::function<void(bool saved)> done) override;

protected:
    BookListRequest::Books listBooks() const override;
    CardOptions cardOptions() const override { return {false, false, false, true}; }
    void didReplaceBooks(const QList<Book>& books) override;
    void openSort(const QList<Sort>&) override {}
    void openFilter() override {}
    void openTagging() override {}
    void openSeriesAdding() override {}

private:
    Contact m_contact;
    std::shared_ptr<Lending> m_lendCoordinator;
    UserCalendar m_calendar;
    QStringList m_bookIds;
    SavingState m_saving;
};

} // namespace shelvara
