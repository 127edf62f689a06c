#pragma once
// The paging, query, menus and book actions that the library and wishlist presenter and the presenter of
// the reading-status, series and tag lists share. A list holds one query (its store predicate, the
// library filter, the ordered sort rules and the search text) and loads it page by page from the book
// repository; it reloads everything loaded so far when the store announces a change, keeps its layout and
// sort rules in the list settings, and turns the context menu and the bulk actions into writes.
//
// Paging is guarded by a query generation: every replacing fetch starts a new generation, answers of older
// generations (a superseded fetch, a page asked for before a reload or a new search) are dropped, and a
// page is never asked for while a replacing fetch is running. A page appends only the books the list does
// not hold yet; a full page of books it holds (another program wrote books ahead of it) asks for the next
// one at once, as a new last book would, so that the list still reaches its end. Such a run only goes
// forward and ends at the first page that is not full. Writes re-read the books they change from the store
// first, so that they never undo changes made meanwhile.
//
// A list made without a settings manager keeps the standard layout and its sort rules and stores neither.
//
// Main thread only; repository answers are moved to the main queue before they touch anything.

#include "app/shell/books/EditAction.h"
#include "app/shell/books/SearchableBookListPresenterProtocol.h"
#include "app/shell/books/SearchableBookListViewProtocol.h"
#include "app/shell/flow/FilteringCoordinatorDelegate.h"
#include "app/shell/flow/PendingBookWrites.h"
#include "app/shell/flow/SavingState.h"
#include "app/shell/flow/SeriesAddingCoordinatorDelegate.h"
#include "app/shell/flow/SortingCoordinatorDelegate.h"
#include "app/shell/flow/StoreChangeReload.h"
#include "app/shell/flow/TaggingCoordinatorDelegate.h"
#include "app/shell/startup/AppSettingsManager.h"
#include "kit/model/BookListType.h"
#include "kit/model/Filter.h"
#include "kit/persistence/LocalBookRepository.h"
#include "kit/persistence/LocalTagRepository.h"
#include "kit/services/FeedbackService.h"
#include "kit/services/FilterService.h"
#include "platform/core/NotificationCenter.h"

#include <QList>
#include <QSet>
#include <functional>
#include <memory>
#include <optional>

namespace shelvara {

class BookListPresenterBase : public SearchableBookListPresenterProtocol,
                              public TaggingCoordinatorDelegate,
                              public SeriesAddingCoordinatorDelegate,
                              public FilteringCoordinatorDelegate,
                              public SortingCoordinatorDelegate,
                              public std::enable_shared_from_this<BookListPresenterBase> {
public:
    static constexpr int pageSize = 100;
    // What became of a requested page: books the list did not hold were appended; it was full but held only
    // books the list holds already (another program wrote books ahead of it, moving those down), so the
    // next page may bring new ones; it brought nothing new and ends the list (empty, shorter than a page, or
    // failed); or a newer query or reload made it moot.
    enum class PageOutcome { appended, onlyListed, nothing, superseded };

    ~BookListPresenterBase() override;

    // The list this presenter shows (settings keys, the filter flow).
    virtual BookListType listType() const = 0;

    // State, for the screen's collaborators and for tests.
    std::shared_ptr<SearchableBookListViewProtocol> view() const { return m_view.lock(); }
    const std::optional<QString>& currentSearch() const { return m_search; }
    const QList<Sort>& sortRules() const { return m_sort; }
    const Filter& filter() const { return m_filter; }
    BookCell bookCellType() const { return m_bookCellType; }
    int limit() const { return m_limit; }
    int skip() const { return m_skip; }
    bool isFetchingNext() const { return m_isFetchingNext; }
    bool toReload() const { return m_storeChanges.pending(); }
    // The books of the bulk action that is running.
    const QList<Book>& runningBulkBooks() const { return m_selectedBooks; }

    // SearchableBookListPresenterProtocol (shared part)
    std::shared_ptr<platform::Menu> editActionsMenu() override;
    std::shared_ptr<platform::Menu> actionMenu() override;
    void detachView() override;
    void viewDidAppear() override;
    void search(const QString& text) override;
    void cancelSearch() override;
    void searchButtonDidTap(const QString& text) override;
    void sortDidTap() override;
    void filterDidTap() override;
    void resetDidTap() override;
    void advancedSearchDidTap() override {}
    void moveToLibrary(const Book& book) override;
    void moveToWishlist(const Book& book) override;
    void remove(const Book& book) override;
    void set(const Book& book, ReadStatus readStatus) override;
    void add(const Tag& tag, const Book& to) override;
    void actionDidTap() override;
    void fetchNextPage() override;

    // The picker and editor flows.
    void didSelectTags(const QList<Tag>& tags) override;
    void didSelectSeries(const std::optional<Series>& series) override;
    void didApplyFilter(const Filter& filter) override;
    void didApplySort(const QList<Sort>& sort) override;

    // Operations a list may replace.
    // Replaces the shown list with the books from `skip` on, at most `limit`.
    virtual void fetchBooks(const std::optional<QString>& search, int limit, int skip);
    // Appends the books of one page that the list does not hold yet; the completion tells what became of it.
    virtual void fetchPage(const std::optional<QString>& search, int limit, int skip,
                           std::function<void(PageOutcome)> completion);
    virtual void fetchTopTags();
    virtual void applySort(const QList<Sort>& sort);
    virtual void applyFilter(const Filter& filter);
    virtual void perform(EditAction action, const QList<Book>& books);
    virtual std::shared_ptr<platform::Menu> layoutMenu();
    virtual std::shared_ptr<platform::Menu> sortMenu();
    // The handlers of the menus' entries.
    void sortByType(SortType type);
    void setLayout(BookCell layout);
    void showAdvancedSort();

protected:
    BookListPresenterBase(std::shared_ptr<LocalBookRepository> localBookRepository,
                          std::shared_ptr<LocalTagRepository> localTagRepository,
                          std::shared_ptr<FeedbackService> feedbackService,
                          std::shared_ptr<FilterService> filterService,
                          std::shared_ptr<AppSettingsManager> appSettingsManager,
                          platform::NotificationCenter& notificationCenter);

    // Which books the list shows.
    virtual BookListRequest::Books listBooks() const = 0;
    // The list's books narrowed by its filter and the search, in its order, from `skip` on, at most `limit`.
    BookListRequest pageRequest(const std::optional<QString>& search, int limit, int skip) const;
    // What the cards of the list show.
    struct CardOptions {
        bool category = false;
        bool series = true;
        bool tagList = true;
        bool loan = false;
    };
    virtual CardOptions cardOptions() const { return {}; }
    // A replacing fetch brought these books, in list order; called before the screen gets them.
    virtual void didReplaceBooks(const QList<Book>& books) { (void)books; }
    // Whether an empty search answer shows the no-result panel (with its texts) instead of the empty state.
    virtual bool reportsNoResult() const { return false; }
    virtual QString noResultMessageKey() const { return {}; }
    // The bulk actions the list offers, in order.
    virtual QList<EditAction> offeredEditActions() const;
    // The flows, through the list's coordinator role.
    virtual void openSort(const QList<Sort>& rules) = 0;
    virtual void openFilter() = 0;
    virtual void openTagging() = 0;
    virtual void openSeriesAdding() = 0;

    // Steps of attaching a screen.
    void storeView(const std::shared_ptr<SearchableBookListViewProtocol>& view);
    void showLeftTitle(const QString& title);
    void setSearchPlaceholder(const QString& placeholder);
    void loadSettingsAndLayout();
    void loadFirstPage();
    // The bar items on menu systems (action menu) or as separate items; with or without the add item.
    void setUpBarButtons(bool withAddButton);
    void refreshActionButton();
    // Runs a chosen bulk action on the screen's selection and ends selection mode.
    void runEditAction(EditAction action);
    // Reports a failure to the user (the feedback service's error signal and notice).
    void reportFailure(const platform::Error& error);
    void giveFeedback(const platform::Result<bool>& result);
    std::weak_ptr<BookListPresenterBase> weakSelf() { return weak_from_this(); }
    int reloadLimit() const { return m_skip == 0 ? pageSize : m_skip + pageSize; }

    std::shared_ptr<LocalBookRepository> m_localBookRepository;
    std::shared_ptr<LocalTagRepository> m_localTagRepository;
    std::shared_ptr<FeedbackService> m_feedbackService;
    std::shared_ptr<FilterService> m_filterService;
    std::shared_ptr<AppSettingsManager> m_appSettingsManager;

private:
    void didFetchBooks(quint64 generation, int limit, const platform::Result<QList<Book>>& result);
    // The query changed (search, filter, sort): its first page replaces the list.
    void fetchNewQuery();
    // Starts a write of the books the user asked for here (PendingBookWrites), unless one of them is being
    // written already: refused, nothing happens, and false. Its answer is told once: a failure naming what
    // was not done (`notDone`), no word when it answers false (nothing needed writing); `ended` runs first
    // when the presenter is still there.
    bool writeBooks(const QStringList& ids, const QString& notDone,
                    std::function<void(PendingBookWrites::Answer)> write,
                    std::function<void(BookListPresenterBase&)> ended = {});
    // Re-reads one book under the store's write lock, applies the change (false: nothing to write) and
    // writes it; with a page, the book is made read and its reading record goes to that page in the same
    // write.
    void changeOneBook(const Book& book, const QString& notDone, std::function<bool(Book&)> change,
                       std::optional<double> readToPage = std::nullopt);
    // Moves one book to the library or the wishlist; a book already there is left alone.
    void moveTo(const Book& book, BookState state);
    // Re-reads the books of the running bulk action under the store's write lock, applies the change to
    // each and writes them at once. Books being written already are left out.
    void writeSelectedBooks(const QString& notDone, std::function<void(Book&)> change);

    std::weak_ptr<SearchableBookListViewProtocol> m_view;
    std::optional<QString> m_search;
    QList<Book> m_selectedBooks;
    QList<Sort> m_sort{Sort()};
    Filter m_filter;
    BookCell m_bookCellType = BookCell::standard;
    int m_limit = pageSize;
    int m_skip = 0;
    bool m_isFetchingNext = false;
    // The identifiers of the books the list was given since its last replacement.
    QSet<QString> m_listedIds;
    quint64 m_generation = 0;
    bool m_replacing = false;
    bool m_deferredNextPage = false;
    // The deletes on their way to the store: they cover the list.
    SavingState m_saving;
    // Last, so that it goes first: no notice reaches a presenter being destroyed.
    StoreChangeReload m_storeChanges;
};

} // namespace shelvara
