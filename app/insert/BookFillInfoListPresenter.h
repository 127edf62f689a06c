#pragma once
// The editions the catalogues know of the book being edited, on the shared book collection screen: one
// search when the screen is attached (by its ISBN-13, else its ISBN-10, else its title and authors), the
// editions in the catalogue's order, narrowed by typing without asking the catalogue again. Tapping an
// edition asks whether to overwrite the book with it or merge it in; the answer goes to the form, and the
// list closes. Closing the list otherwise leaves the form as it was. When the catalogue's request failed,
// the placeholder says that it cannot be reached, and why.
//
// Main thread only; the catalogue's answer is moved to the main queue first and dropped when the
// presenter or its screen is gone by then.

#include "app/insert/BookFillInfoListPresenterDelegate.h"
#include "app/insert/Inserting.h"
#include "app/shell/books/SearchableBookListPresenterProtocol.h"
#include "app/shell/books/SearchableBookListViewProtocol.h"
#include "kit/model/Book.h"
#include "kit/services/FilterService.h"
#include "platform/core/Error.h"

#include <QList>
#include <memory>

namespace shelvara {

class RemoteBookRepository;

class BookFillInfoListPresenter : public SearchableBookListPresenterProtocol,
                                  public std::enable_shared_from_this<BookFillInfoListPresenter> {
public:
    // The flow is held weakly (it owns the screen that owns this presenter).
    BookFillInfoListPresenter(const Book& book, std::shared_ptr<RemoteBookRepository> remoteBookRepository,
                              std::weak_ptr<Inserting> insertCoordinator);

    std::weak_ptr<BookFillInfoListPresenterDelegate> delegate;

    const Book& bookToSearchFor() const { return m_bookToSearchFor; }
    const QList<Book>& books() const { return m_books; }
    const QList<Book>& filteredBooks() const { return m_filteredBooks; }

    // What the two answers of the alert do: the edition's catalogue fields written over the book, or
    // filling only what the book lacks; then the form gets the book and the list closes.
    enum class Choice { overwrite, merge };
    void apply(Choice choice, const Book& edition);

    // SearchableBookListPresenterProtocol
    std::shared_ptr<platform::Menu> editActionsMenu() override { return nullptr; }
    std::shared_ptr<platform::Menu> addMenu() override { return nullptr; }
    std::shared_ptr<platform::Menu> actionMenu() override { return nullptr; }
    std::vector<KeyAction> keyActions() const override { return {KeyAction::dismiss}; }
    void attach(const std::shared_ptr<SearchableBookListViewProtocol>& view) override;
    void detachView() override { m_view.reset(); }
    void viewDidAppear() override {}
    void search(const QString& text) override;
    void cancelSearch() override;
    // The catalogue is asked once, when the list opens.
    void searchButtonDidTap(const QString&) override {}
    void didSelect(const Book& book) override;
    void dismissDidTap() override;
    void addDidTap() override {}
    void sortDidTap() override {}
    void filterDidTap() override {}
    void resetDidTap() override {}
    void additionalActionDidTap() override {}
    void advancedSearchDidTap() override {}
    void moveToLibrary(const Book&) override {}
    void moveToWishlist(const Book&) override {}
    void remove(const Book&) override {}
    void set(const Book&, ReadStatus) override {}
    void add(const Tag&, const Book&) override {}
    void actionDidTap() override {}
    void searchOnlineCommand() override {}
    void insertCommand() override {}
    void settingsCommand() override {}
    // The editions are one page.
    void fetchNextPage() override {}

private:
    void startSearch();
    void didSearch(const platform::Result<QList<Book>>& result);
    void reloadView();

    std::weak_ptr<SearchableBookListViewProtocol> m_view;
    std::shared_ptr<RemoteBookRepository> m_remoteBookRepository;
    std::shared_ptr<Inserting> m_insertCoordinator;
    FilterService m_filterService;
    Book m_bookToSearchFor;
    QList<Book> m_books;
    QList<Book> m_filteredBooks;
};

} // namespace shelvara
