#pragma once
// The logic of the online search screen (the shared book collection screen): an ISBN or free-text search
// from the search button, an initial text handed in by the flow, or a query of the advanced search form;
// the results in the catalogue's order, each shown as the library stores it (matched by any of its
// identifiers) and kept so after every store change; and the context menu's store actions on a result.
// When the catalogue's request failed, the placeholder says that it cannot be reached, and why.
//
// Only the answer of the latest search is shown: every search starts a new generation and answers of
// older ones are dropped. Main thread only; catalogue and store answers are moved to the main queue first.

#include "app/search/AdvancedSearchPresenterDelegate.h"
#include "app/search/Searching.h"
#include "app/shell/books/SearchableBookListPresenterProtocol.h"
#include "app/shell/books/SearchableBookListViewProtocol.h"
#include "app/shell/flow/PendingBookWrites.h"
#include "app/shell/flow/SavingState.h"
#include "app/shell/flow/StoreChangeReload.h"
#include "kit/persistence/LocalBookRepository.h"
#include "kit/remote/RemoteBookRepository.h"
#include "kit/services/FeedbackService.h"
#include "kit/services/FilterService.h"
#include "platform/core/NotificationCenter.h"

#include <QList>
#include <QSet>
#include <memory>
#include <optional>

namespace shelvara {

class SearchableBookListPresenter : public SearchableBookListPresenterProtocol,
                                    public AdvancedSearchPresenterDelegate,
                                    public std::enable_shared_from_this<SearchableBookListPresenter> {
public:
    // name: the text to search for at the first appearance, if any. The flow is held weakly (it owns the
    // screen that owns this presenter).
    SearchableBookListPresenter(std::optional<QString> name,
                                std::shared_ptr<RemoteBookRepository> remoteBookRepository,
                                std::shared_ptr<LocalBookRepository> localBookRepository,
                                std::shared_ptr<FeedbackService> feedbackService,
                                std::weak_ptr<Searching> searchCoordinator,
                                platform::NotificationCenter& notificationCenter);
    ~SearchableBookListPresenter() override;

    // State, for tests.
    const QList<Book>& books() const { return m_books; }
    const std::optional<AdvancedSearch>& advancedSearch() const { return m_advancedSearch; }
    bool firstLoad() const { return m_firstLoad; }
    bool toReload() const { return m_storeChanges.pending(); }
    std::shared_ptr<SearchableBookListViewProtocol> view() const { return m_view.lock(); }

    // The searches. An empty text empties the list without a request; an ISBN that the catalogues do not
    // know is tried once more as free text.
    void searchByIsbn(const QString& isbn);
    void searchByName(const QString& name);
    // Shows the results' stored state: one store query matches them all by their identifiers.
    void refreshStoredState(const QList<Book>& books);
    // The store changed: refresh now when the screen is visible, else at its next appearance.

    // AdvancedSearchPresenterDelegate
    void search(const AdvancedSearch& advancedSearch) override;

    // SearchableBookListPresenterProtocol
    std::shared_ptr<platform::Menu> editActionsMenu() override { return nullptr; }
    std::shared_ptr<platform::Menu> addMenu() override { return nullptr; }
    std::shared_ptr<platform::Menu> actionMenu() override { return nullptr; }
    std::vector<KeyAction> keyActions() const override { return {KeyAction::dismiss}; }
    void attach(const std::shared_ptr<SearchableBookListViewProtocol>& view) override;
    void detachView() override { m_view.reset(); }
    void viewDidAppear() override;
    // Typing does not search the catalogues.
    void search(const QString&) override {}
    void cancelSearch() override;
    void searchButtonDidTap(const QString& text) override;
    void didSelect(const Book& book) override;
    void dismissDidTap() override;
    void addDidTap() override {}
    void sortDidTap() override {}
    void filterDidTap() override {}
    void resetDidTap() override {}
    void additionalActionDidTap() override {}
    void advancedSearchDidTap() override;
    void moveToLibrary(const Book& book) override;
    void moveToWishlist(const Book& book) override;
    void remove(const Book& book) override;
    void set(const Book& book, ReadStatus readStatus) override;
    void add(const Tag& tag, const Book& to) override;
    void actionDidTap() override {}
    void searchOnlineCommand() override {}
    void insertCommand() override {}
    void settingsCommand() override {}
    // The online results are one page.
    void fetchNextPage() override {}

private:
    enum class Kind { isbn, name, advanced };
    void run(Kind kind, const QString& text, const std::optional<AdvancedSearch>& advanced);
    void didSearch(quint64 generation, Kind kind, const QString& text,
                   const platform::Result<QList<Book>>& result);
    void reloadView();
    // Starts a write of the book the user asked for here, unless it is being written already (false:
    // refused). A failure is told once, naming what was not done; an answer of false tells nothing (nothing
    // needed writing); `ended` runs first while the presenter is there.
    bool writeBook(const Book& book, const QString& notDone,
                   std::function<void(PendingBookWrites::Answer)> write,
                   std::function<void(SearchableBookListPresenter&)> ended = {});
    void moveTo(const Book& book, BookState state);
    // Changes the stored copy of the book under the store's write lock (not the list's copy); with a page,
    // the book is made read and its reading record goes to that page in the same write.
    void changeStoredBook(const Book& book, const QString& notDone, LocalBookRepository::BookChange change,
                          std::optional<double> readToPage = std::nullopt);

    std::weak_ptr<SearchableBookListViewProtocol> m_view;
    std::shared_ptr<RemoteBookRepository> m_remoteBookRepository;
    std::shared_ptr<LocalBookRepository> m_localBookRepository;
    std::shared_ptr<Searching> m_searchCoordinator;
    std::shared_ptr<FeedbackService> m_feedbackService;
    FilterService m_filterService;
    std::optional<QString> m_name;
    std::optional<AdvancedSearch> m_advancedSearch;
    bool m_firstLoad = true;
    QList<Book> m_books;
    quint64 m_generation = 0;
    // The deletes on their way to the store: they cover the results.
    SavingState m_saving;
    // Last, so that it goes first: no notice reaches a presenter being destroyed.
    StoreChangeReload m_storeChanges;
};

} // namespace shelvara
