#pragma once
// The one screen that shows a list of books (the library, the wishlist, a reading status, a series, a tag,
// online results, lent books): a collection of book cells in one of five layouts, the search bar (in the
// navigation bar when it is wider than 500 points, else in a row below it), the bar items a presenter asks
// for, selection mode, the context menu of a book, key commands, and three overlays: the empty state, the
// additional-action panel and a loading indicator that appears only for loads longer than a second. It
// decides nothing about which books are shown: its presenter does, and the screen forwards every gesture
// to it. Only a book being written on the user's word (PendingBookWrites) stays where and as the screen
// shows it, with its waiting sign, whatever the books given meanwhile, until its write has answered; then
// the books as last given show. The screen owns its presenter (set before the view loads); the presenter
// holds the screen weakly.

#include "app/shell/books/BookCardCollectionViewCell.h"
#include "app/shell/books/BookCollectionViewCell.h"
#include "app/shell/books/BookCoverCache.h"
#include "app/shell/books/BookListCollectionViewCell.h"
#include "app/shell/books/BookSection.h"
#include "app/shell/books/SavingBookCell.h"
#include "app/shell/books/SearchableBookListPresenterProtocol.h"
#include "app/shell/books/SearchableBookListViewProtocol.h"
#include "app/shell/controls/CollectionViewLayoutManager.h"
#include "app/shell/controls/DebouncedSearch.h"
#include "platform/ui/DiffableDataSource.h"
#include "platform/ui/ViewController.h"

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <chrono>
#include <memory>

class QLabel;
class QPushButton;
class QMimeData;

namespace platform {
class SearchBar;
}

namespace shelvara {

class PlaceholderView;
class SpinnerView;

class SearchableBookListCollectionViewController : public platform::ViewController,
                                                   public SearchableBookListViewProtocol {
    Q_OBJECT
public:
    // Books are told apart by their whole value and hashed by their identifier alone, which equal books
    // share: a list of 100,000 books is indexed and compared without hashing their descriptions.
    struct BookHash {
        std::size_t operator()(const Book& book) const;
    };
    using DataSource =
        platform::DiffableDataSource<BookSection, Book, platform::ItemHash<BookSection>, BookHash>;
    using BarItem = std::shared_ptr<platform::BarButtonItem>;
    static constexpr int searchBarMinimumWidth = 500;
    // Reloads of this many books or more are not animated.
    static constexpr int animationLimit = 5000;
    static constexpr std::chrono::milliseconds searchDelay{400};
    static constexpr std::chrono::milliseconds loadingDelay{1000};

    SearchableBookListCollectionViewController();
    ~SearchableBookListCollectionViewController() override;

    std::shared_ptr<SearchableBookListPresenterProtocol> presenter;

    // Parts of the screen, for its collaborators and tests.
    platform::CollectionView* collectionView() const { return m_collectionView; }
    DataSource* dataSource() const { return m_dataSource.get(); }
    BookCoverCache* coverCache() const { return m_covers; }
    QWidget* placeholderContainerView() const { return m_placeholderContainer; }
    PlaceholderView* placeholderView() const { return m_placeholderView; }
    QWidget* additionalActionContainerView() const { return m_additionalContainer; }
    QLabel* additionalActionMessage() const { return m_additionalMessage; }
    QLabel* additionalActionImageView() const { return m_additionalImage; }
    QPushButton* additionalActionButton() const { return m_additionalButton; }
    QWidget* loadingView() const { return m_loadingView; }
    SpinnerView* spinnerView() const { return m_spinnerView; }
    // The row at the end of the list that says more books are coming while the user holds the end.
    QWidget* moreBooksRow() const { return m_moreBooksRow; }
    // The search bar: in the navigation bar when it is wider than 500 points, else in a row of its own
    // at the top of the screen.
    platform::SearchBar* searchBar() const;
    bool isSearchBarInNavigationBar() const;
    bool isCollectionViewSetted() const { return m_isCollectionViewSetted; }
    bool showPlaceholderIfEmpty() const { return m_showPlaceholderIfEmpty; }
    bool showCategory() const { return m_showCategory; }
    bool showSeries() const { return m_showSeries; }
    bool showTagList() const { return m_showTagList; }
    bool showLoan() const { return m_showLoan; }
    // The bar items the screen made, null when it has made none or they are gone.
    BarItem dismissBarButtonItem() const { return m_dismiss.lock(); }
    BarItem addBarButtonItem() const { return m_add.lock(); }
    BarItem sortBarButtonItem() const { return m_sort.lock(); }
    BarItem filterBarButtonItem() const { return m_filter.lock(); }
    BarItem resetFilterBarButtonItem() const { return m_resetFilter.lock(); }
    BarItem editBarButtonItem() const { return m_edit.lock(); }
    BarItem actionBarButtonItem() const { return m_action.lock(); }
    BarItem advancedSearchBarButtonItem() const { return m_advancedSearch.lock(); }
    BarItem editActionBarButtonItem() const { return m_editAction.lock(); }
    BarItem doneBarButtonItem() const { return m_done.lock(); }
    // The books shown, in order.
    const std::vector<Book>& shownBooks() const;
    // The painter of the cells of the current layout.
    BookCellProtocol& cellRenderer();
    // The opacity of an overlay (1 without a fade applied).
    static double alpha(const QWidget* view);
    // The cover size the current layout asks for; empty for the list layout.
    QSize coverSize() const;

    // SearchableBookListViewProtocol ------------------------------------------------------------------------
    BookCell bookType() const override { return m_bookType; }
    void setBookType(BookCell type) override { m_bookType = type; }
    QList<Tag> topTags() const override { return m_topTags; }
    void setTopTags(const QList<Tag>& tags) override { m_topTags = tags; }
    QList<Book> selectedBooks() const override { return m_selectedBooks; }
    void setSelectedBooks(const QList<Book>& books) override;
    bool isSelectionEnabled() const override { return m_isSelectionEnabled; }
    void setSelectionEnabled(bool enabled) override { m_isSelectionEnabled = enabled; }
    std::optional<QString> searchBarPlaceholder() const override { return m_searchBarPlaceholder; }
    void setSearchBarPlaceholder(const std::optional<QString>& placeholder) override;
    void showLeftTitle(const QString& title) override;
    void focusSearch() override;
    void setSearchText(const std::optional<QString>& text) override;
    void reloadBooks(const QList<Book>& books, bool animated, bool showPlaceholderIfEmpty, bool showCategory,
                     bool showSeries, bool showTagList, bool showLoan) override;
    void appendBooks(const QList<Book>& books) override;
    void updateLayout() override;
    void updateSelectionMode() override;
    void setPlaceholder(const std::optional<QImage>& image, const std::optional<QString>& message) override;
    void setAdditionalAction(bool hidden, const std::optional<QString>& message,
                             const std::optional<QString>& buttonTitle,
                             const std::optional<QImage>& image) override;
    void showDismissButton(bool show) override;
    void showAddButton(bool show) override;
    void showSortButton(bool show) override;
    void showFilterButton(bool show, bool isFilterApplied) override;
    void showResetFilterButton(bool show) override;
    void showEditButton(bool show) override;
    void showActionButton(bool show) override;
    void showAdvancedSearchButton(bool show) override;
    void setMoreBooksComing(bool coming) override;
    void stopFollowingEnd() override;

    // MainViewProtocol
    void tearDown() override;
    // Starts the loading indicator one second later unless hideLoading comes first.
    void showLoading(std::function<void()> completion = {}) override;
    void hideLoading(std::function<void()> completion = {}) override;
    bool isLoadingShown() const { return m_loadingShown; }
    bool isLoadingScheduled() const { return m_loadingTimer.isActive(); }

    // What the user's gestures reach.
    void didSelectItem(const platform::IndexPath& path);
    void willDisplayItem(const platform::IndexPath& path);
    void prefetchItems(const std::vector<platform::IndexPath>& paths);
    std::shared_ptr<platform::Menu> contextMenu(const platform::IndexPath& path);
    std::shared_ptr<platform::Menu> bookMenu(const Book& book);
    std::shared_ptr<platform::Menu> tagMenu(const Book& book, const QList<Tag>& tags);
    QMimeData* dragData(const platform::IndexPath& path);
    void editDidTap();
    void actionDidTapAction();
    void additionalActionDidTap();
    // The search bar: a change restarts the 0.4 s wait; the settled text reaches the presenter.
    void searchTextDidChange(const QString& text);
    void reloadSearch();
    void configureSearchBar(const std::optional<QString>& placeholder);
    std::vector<platform::KeyCommand> keyCommands() const override;
    // Whether the book is being written on the user's word: its cell shows the sign and takes no gesture.
    static bool isBeingWritten(const Book& book);
    // The placeholder decision after a reload.
    void updatePlaceholder(const QList<Book>& books, bool showPlaceholderIfEmpty);
    // The books being written that are shown otherwise than the presenter last gave them (kept in place).
    const QSet<QString>& heldBooks() const { return m_heldIds; }

protected:
    QWidget* loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewDidResize(const QSize& oldSize, const QSize& newSize) override;

private:
    void setUpCollectionView();
    void makeLayout();
    void layoutOverlays();
    void applyCellOptions();
    void rebuildShownIds();
    // The books given, with each shown book that is being written kept at its place and as shown; notes
    // the books given when that differs from them.
    QList<Book> withWrittenBooksInPlace(const QList<Book>& books);
    // Some writes ended: a book kept in place for one shows as last given.
    void writesEnded(const QStringList& ids);
    // The row of more books coming shows while the list follows its end and more may come.
    void updateMoreBooksRow();
    void startLoading();
    void stopLoading();
    void setPlaceholderHidden(bool hidden);
    void pruneCoverLoads();
    // Fades the widget's opacity; the completion learns whether the fade ran to its end.
    void fade(QWidget* view, double to, int milliseconds, int delayMilliseconds, bool easeIn,
              std::function<void(bool finished)> completion = {});
    // Bar items: shows a fresh item at its position, or removes it.
    using ItemFactory = std::function<BarItem()>;
    void showItem(bool show, std::weak_ptr<platform::BarButtonItem>& reference, const ItemFactory& make,
                  bool right, bool first);
    std::weak_ptr<SearchableBookListCollectionViewController> weakScreen();
    void runLater(std::chrono::milliseconds delay,
                  std::function<void(SearchableBookListCollectionViewController&)> work);

    platform::CollectionView* m_collectionView = nullptr;
    QWidget* m_searchRow = nullptr;
    QPointer<platform::SearchBar> m_searchBar;
    QWidget* m_placeholderContainer = nullptr;
    PlaceholderView* m_placeholderView = nullptr;
    QWidget* m_additionalContainer = nullptr;
    QLabel* m_additionalMessage = nullptr;
    QLabel* m_additionalImage = nullptr;
    QPushButton* m_additionalButton = nullptr;
    QWidget* m_loadingView = nullptr;
    SpinnerView* m_spinnerView = nullptr;
    QWidget* m_moreBooksRow = nullptr;
    SpinnerView* m_moreBooksSpinner = nullptr;
    bool m_moreBooksComing = false;
    BookCoverCache* m_covers = nullptr;
    std::unique_ptr<DataSource> m_dataSource;
    CollectionViewLayoutManager m_layoutManager;
    BookCollectionViewCell m_standardCell{false};
    BookCollectionViewCell m_compactCell{true};
    BookCardCollectionViewCell m_littleCardCell{QSize(120, 180)};
    BookCardCollectionViewCell m_bigCardCell{QSize(160, 240)};
    BookListCollectionViewCell m_listCell;
    // Draws the current layout's cell with the waiting sign of a book being written.
    SavingBookCell m_savingCell;
    // Draws the sign of the books being written once its short delay has passed.
    QTimer m_savingSignTimer;

    std::optional<QString> m_searchBarPlaceholder;
    std::weak_ptr<platform::BarButtonItem> m_dismiss;
    std::weak_ptr<platform::BarButtonItem> m_add;
    std::weak_ptr<platform::BarButtonItem> m_sort;
    std::weak_ptr<platform::BarButtonItem> m_filter;
    std::weak_ptr<platform::BarButtonItem> m_resetFilter;
    std::weak_ptr<platform::BarButtonItem> m_edit;
    std::weak_ptr<platform::BarButtonItem> m_action;
    std::weak_ptr<platform::BarButtonItem> m_advancedSearch;
    std::weak_ptr<platform::BarButtonItem> m_editAction;
    std::weak_ptr<platform::BarButtonItem> m_done;

    bool m_showPlaceholderIfEmpty = true;
    bool m_showCategory = true;
    bool m_showSeries = true;
    bool m_showTagList = true;
    bool m_showLoan = false;
    QList<Tag> m_topTags;
    bool m_isCollectionViewSetted = false;
    BookCell m_bookType = BookCell::standard;
    platform::NavigationItem::Items m_leftBatButtonItems;
    platform::NavigationItem::Items m_rightBatButtonItems;
    bool m_selectionBarShown = false;
    QList<Book> m_selectedBooks;
    QSet<QString> m_selectedIds;
    bool m_isSelectionEnabled = false;
    QSet<QString> m_shownIds;
    // While a book being written is kept in place otherwise than given: the books as last given (the
    // reload and the pages appended since) and the books kept.
    std::optional<QList<Book>> m_given;
    QSet<QString> m_heldIds;

    DebouncedSearch m_search{searchDelay, DebouncedSearch::handlersOf(this)};
    QTimer m_loadingTimer;
    bool m_loadingShown = false;
    QTimer m_pruneTimer;
    QHash<QWidget*, QPointer<QObject>> m_fades;
};

} // namespace shelvara
