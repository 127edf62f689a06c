/*
 * Drives a screen with a list of books: search text, filter and sort rules become paged requests,
 * the answers go to the view, and changes to books go to the store. fetchBooks() replaces the list
 * and raises m_generation; fetchPage() adds to it and is dropped if that number has moved on.
 * Changes pass through writeBooks() to PendingBookWrites. Callbacks hold the presenter weakly, so
 * it must be owned by a shared_ptr. Call storeView() and loadSettingsAndLayout() before
 * loadFirstPage(), or the page is requested without the saved sort rules.
 */
#include "app/shell/books/BookListPresenterBase.h"

#include "app/shell/books/BookActionText.h"
#include "app/shell/books/ListAssets.h"
#include "app/shell/books/MenuSystem.h"
#include "app/shell/books/StoredBookChange.h"
#include "app/shell/flow/NotSaved.h"
#include "app/shell/flow/OnMain.h"
#include "kit/model/Icons.h"
#include "platform/core/Localized.h"
#include "platform/dispatch/DispatchQueue.h"

#include <algorithm>

namespace shelvara {

namespace {

using platform::DispatchQueue;
using platform::Localized;

// Tags are compared by id alone, so a tag whose name has changed since the book was read still
// counts as carried.
bool carriesTag(const Book& book, const Tag& tag) {
    return std::any_of(book.tagList.begin(), book.tagList.end(),
                       [&](const Tag& carried) { return carried.id() == tag.id(); });
}

} // namespace

BookListPresenterBase::BookListPresenterBase(std::shared_ptr<LocalBookRepository> localBookRepository,
                                             std::shared_ptr<LocalTagRepository> localTagRepository,
                                             std::shared_ptr<FeedbackService> feedbackService,
                                             std::shared_ptr<FilterService> filterService,
                                             std::shared_ptr<AppSettingsManager> appSettingsManager,
                                             platform::NotificationCenter& notificationCenter)
    : m_localBookRepository(std::move(localBookRepository)),
      m_localTagRepository(std::move(localTagRepository)), m_feedbackService(std::move(feedbackService)),
      m_filterService(std::move(filterService)), m_appSettingsManager(std::move(appSettingsManager)) {
    // A change in the store rereads the list from its first book, up to reloadLimit() books.
    // m_skip is left alone so that paging goes on from where it was; didFetchBooks() lowers it if
    // the list has become shorter.
    m_storeChanges.follow(notificationCenter, *this, m_view, [this] {
        fetchBooks(m_search, reloadLimit(), 0);
        fetchTopTags();
    });
}

BookListPresenterBase::~BookListPresenterBase() = default;

// Attaching ------------------------------------------------------------------------------------------------

void BookListPresenterBase::storeView(const std::shared_ptr<SearchableBookListViewProtocol>& view) {
    m_view = view;
}

void BookListPresenterBase::showLeftTitle(const QString& title) {
    if (auto view = m_view.lock())
        view->showLeftTitle(title);
}

void BookListPresenterBase::setSearchPlaceholder(const QString& placeholder) {
    if (auto view = m_view.lock())
        view->setSearchBarPlaceholder(placeholder);
}

// Layout and sort rules are kept per list type. Without a settings manager the members keep the
// values they have and the view is not told of a layout.
void BookListPresenterBase::loadSettingsAndLayout() {
    if (!m_appSettingsManager)
        return;
    m_bookCellType = m_appSettingsManager->cellLayout(listType());
    m_sort = m_appSettingsManager->sort(listType());
    if (auto view = m_view.lock()) {
        view->setBookType(m_bookCellType);
        view->updateLayout();
    }
}

void BookListPresenterBase::loadFirstPage() {
    fetchBooks(m_search, pageSize, m_skip);
    fetchTopTags();
}

// Where bar items can carry menus, selecting, sorting and filtering are entries of actionMenu(),
// so their own buttons are hidden. Otherwise each has a button, and the one for resetting shows
// only while a filter applies.
void BookListPresenterBase::setUpBarButtons(bool withAddButton) {
    auto view = m_view.lock();
    if (!view)
        return;
    if (MenuSystem::barItemMenusAvailable()) {
        view->showEditButton(false);
        view->showActionButton(true);
        view->showSortButton(false);
        view->showFilterButton(false, false);
        view->showResetFilterButton(false);
        view->showAddButton(withAddButton);
        return;
    }
    view->showAddButton(withAddButton);
    view->showEditButton(true);
    view->showSortButton(true);
    view->showFilterButton(true, m_filter.isFilterApplied());
    view->showResetFilterButton(m_filter.isFilterApplied());
}

// The check marks and the reset entry of actionMenu() are settled when the menu is built. After a
// change of filter, sort or layout the button is therefore taken away and shown again.
void BookListPresenterBase::refreshActionButton() {
    auto view = m_view.lock();
    if (!view)
        return;
    view->showActionButton(false);
    view->showActionButton(true);
}

// Answers that arrive later still update the presenter's state but find no view to show them in.
void BookListPresenterBase::detachView() {
    m_view.reset();
}

// Loading and paging --------------------------------------------------------------------------------------

BookListRequest BookListPresenterBase::pageRequest(const std::optional<QString>& search, int limit,
                                                   int skip) const {
    // The offset counts within the filtered and sorted list, so an m_skip reached under one
    // search, filter or sort means nothing under another. That is why fetchNewQuery() sets it back
    // to 0.
    return BookListRequest(listBooks())
        .narrowed(m_filterService->filter(m_filter, search))
        .sorted(m_filterService->sort(m_sort))
        .page(limit, skip);
}

void BookListPresenterBase::fetchBooks(const std::optional<QString>& search, int limit, int skip) {
    // Each replacing fetch takes a number of its own. If fetch 5 is still under way when a new
    // search starts fetch 6, the answer of 5 finds m_generation at 6 and is dropped, whichever of
    // the two arrives first.
    const quint64 generation = ++m_generation;
    m_replacing = true;
    // A page still on its way belongs to what this fetch replaces; it will be dropped.
    m_isFetchingNext = false;
    if (auto view = m_view.lock())
        view->showLoading();
    std::weak_ptr<BookListPresenterBase> weak = weak_from_this();
    m_localBookRepository->fetch(
        pageRequest(search, limit, skip), [weak, generation, limit](platform::Result<QList<Book>> result) {
            onMain(weak, [generation, limit, result = std::move(result)](BookListPresenterBase& self) {
                self.didFetchBooks(generation, limit, result);
            });
        });
}

void BookListPresenterBase::didFetchBooks(quint64 generation, int limit,
                                          const platform::Result<QList<Book>>& result) {
    // Returning ahead of hideLoading() leaves the loading sign up for the newer fetch, whose own
    // answer takes it down.
    if (generation != m_generation)
        return; // a newer fetch replaces this one
    m_replacing = false;
    auto view = m_view.lock();
    if (view)
        view->hideLoading();
    // Taken and cleared ahead of the failure check, so that a wish for the next page made during a
    // failed reload does not linger until a later one. After a failure the shown books and
    // m_listedIds stay as they were.
    const bool resumePage = std::exchange(m_deferredNextPage, false);
    if (!result) {
        reportFailure(result.error());
        return;
    }
    // As an example for a fetch from offset 0, take a pageSize of 50. With 120 books, (119 / 50) *
    // 50 = 100 is the offset of the last page; with 100 books it is 50, since a page at 100 would
    // be empty. std::min can lower m_skip but not raise it.
    const QList<Book>& books = *result;
    // Fewer books than asked for: the list ends there, so the last page offset is no further than that.
    if (books.size() < limit)
        m_skip = std::min(m_skip, books.isEmpty() ? 0 : int((books.size() - 1) / pageSize) * pageSize);
    // m_listedIds has to match the books on screen, as fetchPage() uses it to tell new books from
    // those already shown.
    m_listedIds.clear();
    m_listedIds.reserve(books.size());
    for (const Book& book : books)
        m_listedIds.insert(book.id);
    // An empty list counts as a search without result only if there is search text; an empty
    // library or a filter that matches nothing does not.
    const bool noResult = reportsNoResult() && m_search && !m_search->isEmpty() && books.isEmpty();
    didReplaceBooks(books);
    if (view) {
        if (reportsNoResult())
            view->setAdditionalAction(!noResult, Localized::string(noResultMessageKey()),
                                      Localized::string(QStringLiteral("SearchOnline")),
                                      ListAssets::image(QStringLiteral("book-search")));
        const CardOptions cards = cardOptions();
        view->reloadBooks(books, true, !noResult, cards.category, cards.series, cards.tagList, cards.loan);
        // A full answer may have more books after it.
        view->setMoreBooksComing(books.size() >= limit);
    }
    // m_replacing is already false here, so fetchNextPage() goes ahead instead of putting the
    // request off again. After a short answer there is no further page to ask for.
    if (resumePage && books.size() >= limit)
        fetchNextPage();
}

void BookListPresenterBase::fetchPage(const std::optional<QString>& search, int limit, int skip,
                                      std::function<void(PageOutcome)> completion) {
    // The number is read, not raised: a page belongs to the list shown now, and any fetchBooks()
    // that starts before the answer makes the page obsolete.
    const quint64 generation = m_generation;
    if (auto view = m_view.lock())
        view->showLoading();
    std::weak_ptr<BookListPresenterBase> weak = weak_from_this();
    m_localBookRepository->fetch(pageRequest(search, limit, skip), [weak, generation, limit, completion](
                                                                       platform::Result<QList<Book>> result) {
        onMain(
            weak,
            [generation, limit, completion, result = std::move(result)](BookListPresenterBase& self) {
                // The loading sign is left alone here, because the fetch that raised the number
                // still needs it.
                if (generation != self.m_generation) {
                    // Asked for before a reload or a new query: what it holds is shown already, or no
                    // longer wanted.
                    completion(PageOutcome::superseded);
                    return;
                }
                auto view = self.m_view.lock();
                // The completion runs before the failure is reported, so m_skip is back at the
                // last page shown and the next page can be asked for again by the time the user is
                // told.
                if (!result) {
                    completion(PageOutcome::nothing);
                    if (view) {
                        view->hideLoading();
                        view->setMoreBooksComing(false);
                    }
                    self.reportFailure(result.error());
                    return;
                }
                // The books shown already stay where they are: another program wrote books ahead of this
                // page since the pages before it were read, and moved them down into it.
                QList<Book> fresh;
                // Adding each id while walking the answer also drops a book that occurs twice
                // within the same page.
                for (const Book& book : *result)
                    if (!self.m_listedIds.contains(book.id)) {
                        self.m_listedIds.insert(book.id);
                        fresh.append(book);
                    }
                // Measured on the whole answer, not on the new books. With a limit of 50, an
                // answer of 50 with 10 already shown appends 40 and still counts as full; 50
                // already shown give onlyListed, and 20 already shown give nothing.
                const bool full = result->size() >= limit;
                // The completion clears m_isFetchingNext before the view receives the books, so a
                // view that asks for more from within appendBooks() is not turned away.
                completion(!fresh.isEmpty() ? PageOutcome::appended
                           : full           ? PageOutcome::onlyListed
                                            : PageOutcome::nothing);
                if (view) {
                    view->hideLoading();
                    // A full page may have more books after it; a shorter one or none ends the list.
                    view->setMoreBooksComing(full);
                    if (!fresh.isEmpty())
                        view->appendBooks(fresh);
                }
            },
            [completion] { completion(PageOutcome::nothing); });
    });
}

void BookListPresenterBase::fetchNextPage() {
    // One page at a time: the end of the list may ask repeatedly while scrolling, and each request
    // let through would move m_skip on by another page.
    if (m_isFetchingNext)
        return;
    if (m_replacing) {
        // The shown list is about to be replaced; ask again once it is.
        m_deferredNextPage = true;
        return;
    }
    m_isFetchingNext = true;
    // The offset moves ahead before the answer is known and is taken back if nothing came. With a
    // pageSize of 50 and the last page at 50, this asks for 100; after a failure m_skip is 50
    // again, so the next attempt asks for 100 once more.
    m_skip += pageSize;
    std::weak_ptr<BookListPresenterBase> weak = weak_from_this();
    fetchPage(m_search, pageSize, m_skip, [weak](PageOutcome outcome) {
        auto self = weak.lock();
        // After a superseded page nothing may be touched: fetchBooks() has already cleared
        // m_isFetchingNext, which may by now stand for a newer page, and a new query has set
        // m_skip to 0.
        if (!self || outcome == PageOutcome::superseded)
            return;
        self->m_isFetchingNext = false;
        if (outcome == PageOutcome::nothing)
            self->m_skip = std::max(0, self->m_skip - pageSize);
        // No new last book will come into view to ask for the next page, so this page asks for it, once
        // the screen has taken in this one (a list whose screen went asks for nothing more).
        if (outcome == PageOutcome::onlyListed)
            onMain(weak, [](BookListPresenterBase& presenter) {
                if (presenter.view())
                    presenter.fetchNextPage();
            });
    });
}

// Runs apart from the book fetches and their generation number. If it fails, nothing is reported
// and the tags shown before stay.
void BookListPresenterBase::fetchTopTags() {
    std::weak_ptr<BookListPresenterBase> weak = weak_from_this();
    m_localTagRepository->fetch(std::nullopt, std::nullopt, {}, {}, std::nullopt, std::nullopt,
                                [weak](platform::Result<QList<Tag>> result) {
                                    if (!result)
                                        return;
                                    QList<Tag> tags = *result;
                                    // Most used tags come first, and the stable sort keeps the
                                    // repository's order among equals: counts of 3, 5, 3 become 5,
                                    // 3, 3 with the two threes in their old order.
                                    std::stable_sort(
                                        tags.begin(), tags.end(), [](const Tag& a, const Tag& b) {
                                            return a.associatedBooksCount() > b.associatedBooksCount();
                                        });
                                    onMain(weak, [tags](BookListPresenterBase& self) {
                                        if (auto view = self.m_view.lock())
                                            view->setTopTags(tags);
                                    });
                                });
}

// The saved layout or sort may have been changed elsewhere while this list was off screen, so both
// are compared with what is in use. Equal values cause no layout update and no new fetch.
void BookListPresenterBase::viewDidAppear() {
    if (m_appSettingsManager) {
        const BookCell layout = m_appSettingsManager->cellLayout(listType());
        if (layout != m_bookCellType) {
            m_bookCellType = layout;
            if (auto view = m_view.lock()) {
                view->setBookType(layout);
                view->updateLayout();
            }
            if (MenuSystem::barItemMenusAvailable())
                refreshActionButton();
        }
        const QList<Sort> rules = m_appSettingsManager->sort(listType());
        if (rules != m_sort)
            applySort(rules);
    }
    // Comes after the sort rules are brought up to date, because a reload builds its request from
    // m_sort.
    m_storeChanges.reloadIfPending();
}

// Search, filter, sort and layout ---------------------------------------------------------------------------

void BookListPresenterBase::search(const QString& text) {
    const QString lowered = text.toLower();
    if (m_search && *m_search == lowered)
        return;
    m_search = lowered;
    fetchNewQuery();
}

// Drops the search text altogether and fetches in each case, even if no search was active.
void BookListPresenterBase::cancelSearch() {
    m_search.reset();
    fetchNewQuery();
}

void BookListPresenterBase::fetchNewQuery() {
    // The list of another query starts at its first book: what the user held at the end of the last one
    // is let go.
    if (auto view = m_view.lock())
        view->stopFollowingEnd();
    // Must be 0 before the first page arrives, as fetchNextPage() adds pageSize to it: the page
    // after the first then starts at pageSize.
    m_skip = 0;
    fetchBooks(m_search, pageSize, 0);
}

// The tap starts nothing of its own; the query is run by search() when it is given a new text.
void BookListPresenterBase::searchButtonDidTap(const QString&) {}

void BookListPresenterBase::sortDidTap() {
    openSort(m_sort);
}

void BookListPresenterBase::filterDidTap() {
    openFilter();
}

void BookListPresenterBase::resetDidTap() {
    applyFilter(Filter());
}

void BookListPresenterBase::didApplyFilter(const Filter& filter) {
    applyFilter(filter);
}

// An empty choice becomes a single default rule, so m_sort does not end up empty by this way.
void BookListPresenterBase::didApplySort(const QList<Sort>& sort) {
    applySort(sort.isEmpty() ? QList<Sort>{Sort()} : sort);
}

void BookListPresenterBase::applyFilter(const Filter& filter) {
    if (filter == m_filter)
        return;
    // Set before the buttons are refreshed and the books fetched, because both read m_filter. An
    // equal filter has returned above and keeps the user's place in the list.
    m_filter = filter;
    if (MenuSystem::barItemMenusAvailable()) {
        refreshActionButton();
    } else if (auto view = m_view.lock()) {
        view->showFilterButton(true, m_filter.isFilterApplied());
        view->showResetFilterButton(m_filter.isFilterApplied());
    }
    fetchNewQuery();
}

void BookListPresenterBase::applySort(const QList<Sort>& sort) {
    if (sort == m_sort)
        return;
    // The new rules must be in m_sort before fetchNewQuery(), which builds the request from them.
    // They are also saved for this list type, so the comparison in viewDidAppear() finds them
    // unchanged.
    m_sort = sort;
    fetchNewQuery();
    if (m_appSettingsManager)
        m_appSettingsManager->setSort(m_sort, listType());
    if (MenuSystem::barItemMenusAvailable())
        refreshActionButton();
}

// Choosing the type that is already the only rule turns its order round: ascending, descending,
// ascending. Choosing another type, or any type while several rules apply, leaves that one type in
// ascending order.
void BookListPresenterBase::sortByType(SortType type) {
    int order = Sort::orderedAscending;
    if (m_sort.size() == 1 && m_sort.first().type == type)
        order =
            m_sort.first().order == Sort::orderedAscending ? Sort::orderedDescending : Sort::orderedAscending;
    applySort({Sort(type, order)});
}

// A single rule counts as a simple sort and is not carried into the advanced form, which then
// opens empty; two or more rules are handed over for editing. sortDidTap() passes the rules as
// they are.
void BookListPresenterBase::showAdvancedSort() {
    openSort(m_sort.size() >= 2 ? m_sort : QList<Sort>{});
}

// Changes only how the cells look, so no books are fetched. m_bookCellType is set before the
// action button is refreshed, since layoutMenu() takes its check mark from it.
void BookListPresenterBase::setLayout(BookCell layout) {
    m_bookCellType = layout;
    if (auto view = m_view.lock()) {
        view->setBookType(layout);
        view->updateLayout();
    }
    if (m_appSettingsManager)
        m_appSettingsManager->setCellLayout(layout, listType());
    if (MenuSystem::barItemMenusAvailable())
        refreshActionButton();
}

std::shared_ptr<platform::Menu> BookListPresenterBase::sortMenu() {
    auto menu = platform::Menu::group({});
    // The actions hold the presenter weakly, so a menu that is still open does not keep a closed
    // list alive.
    std::weak_ptr<BookListPresenterBase> weak = weak_from_this();
    auto advanced = platform::MenuAction::make(
        Localized::string(QStringLiteral("AdvancedSortTitle")), Icons::sort(),
        [weak] { onMain(weak, [](BookListPresenterBase& self) { self.showAdvancedSort(); }); });
    // The advanced entry is checked for two or more rules and a type entry only for exactly one,
    // so these two kinds of check mark do not appear together.
    advanced.checked = m_sort.size() > 1;
    menu->append(advanced);
    for (SortType type : allSortTypes) {
        auto entry = platform::MenuAction::make(localizedString(type), QIcon(), [weak, type] {
            onMain(weak, [type](BookListPresenterBase& self) { self.sortByType(type); });
        });
        entry.identifier = QString::number(rawValue(type));
        if (m_sort.size() == 1 && m_sort.first().type == type) {
            entry.image =
                m_sort.first().order == Sort::orderedAscending ? Icons::ascending() : Icons::descending();
            entry.checked = true;
        }
        menu->append(entry);
    }
    return menu;
}

std::shared_ptr<platform::Menu> BookListPresenterBase::layoutMenu() {
    auto menu = platform::Menu::group({});
    std::weak_ptr<BookListPresenterBase> weak = weak_from_this();
    for (BookCell cell : allBookCells) {
        auto entry =
            platform::MenuAction::make(localizedString(cell), image(cell).value_or(QIcon()), [weak, cell] {
                onMain(weak, [cell](BookListPresenterBase& self) { self.setLayout(cell); });
            });
        entry.identifier = QString::number(rawValue(cell));
        // The mark reflects the layout at the moment the menu is built, which is why setLayout()
        // refreshes the action button.
        entry.checked = cell == m_bookCellType;
        menu->append(entry);
    }
    return menu;
}

std::shared_ptr<platform::Menu> BookListPresenterBase::actionMenu() {
    std::weak_ptr<BookListPresenterBase> weak = weak_from_this();
    auto select =
        platform::MenuAction::make(Localized::string(QStringLiteral("Select")), Icons::notSelected(), [weak] {
            onMain(weak, [](BookListPresenterBase& self) {
                // Whether selection is on is asked when the entry is tapped, not when the menu is
                // built, so the same menu can turn it on and off again.
                if (auto view = self.m_view.lock()) {
                    view->setSelectionEnabled(!view->isSelectionEnabled());
                    view->updateSelectionMode();
                }
            });
        });
    auto filters = platform::Menu::group(
        {platform::MenuAction::make(Localized::string(QStringLiteral("Filters")), Icons::filter(), [weak] {
            onMain(weak, [](BookListPresenterBase& self) { self.openFilter(); });
        })});
    // The reset entry exists only if a filter applies while the menu is being built, so
    // applyFilter() has to refresh the button after each change.
    if (m_filter.isFilterApplied())
        filters->append(platform::MenuAction::make(
            Localized::string(QStringLiteral("ResetFilter")), Icons::filterSelected(),
            [weak] { onMain(weak, [](BookListPresenterBase& self) { self.applyFilter(Filter()); }); }));
    return std::make_shared<platform::Menu>(
        QString(), std::vector<platform::Menu::Element>{platform::Menu::group({select}), filters, sortMenu(),
                                                        layoutMenu()});
}

// Selection and bulk actions --------------------------------------------------------------------------------

QList<EditAction> BookListPresenterBase::offeredEditActions() const {
    // The menu and the action sheet both draw on this list, so they offer the same actions in the
    // same order.
    return {allEditActions.begin(), allEditActions.end()};
}

std::shared_ptr<platform::Menu> BookListPresenterBase::editActionsMenu() {
    auto menu = platform::Menu::group({});
    std::weak_ptr<BookListPresenterBase> weak = weak_from_this();
    for (EditAction action : offeredEditActions())
        menu->append(platform::MenuAction::make(localizedString(action), image(action), [weak, action] {
            if (auto self = weak.lock())
                self->runEditAction(action);
        }));
    return menu;
}

void BookListPresenterBase::actionDidTap() {
    auto view = m_view.lock();
    if (!view)
        return;
    std::weak_ptr<BookListPresenterBase> weak = weak_from_this();
    std::vector<platform::AlertAction> actions;
    for (EditAction action : offeredEditActions())
        actions.push_back(platform::AlertAction::make(
            localizedString(action), platform::AlertAction::Style::defaultStyle, [weak, action] {
                if (auto self = weak.lock())
                    self->runEditAction(action);
            }));
    actions.push_back(platform::AlertAction::make(Localized::string(QStringLiteral("Cancel")),
                                                  platform::AlertAction::Style::cancel));
    view->showAlert(std::nullopt, std::nullopt, actions, platform::AlertStyle::actionSheet);
}

// The selection is read and handed to perform() before selection mode ends. With no view left, the
// action runs on an empty list, for which the moves write nothing.
void BookListPresenterBase::runEditAction(EditAction action) {
    auto view = m_view.lock();
    perform(action, view ? view->selectedBooks() : QList<Book>());
    if (view) {
        view->setSelectionEnabled(false);
        view->updateSelectionMode();
    }
}

void BookListPresenterBase::perform(EditAction action, const QList<Book>& books) {
    // Kept as a member because tags and series are chosen on another screen: didSelectTags() or
    // didSelectSeries() comes back later and needs to know which books were meant. The two moves
    // write at once.
    m_selectedBooks = books;
    switch (action) {
    case EditAction::series:
        openSeriesAdding();
        return;
    case EditAction::tags:
        openTagging();
        return;
    case EditAction::moveToWishlist:
        writeSelectedBooks(BookActionText::notMoved(m_selectedBooks, BookState::wishlist),
                           [](Book& book) { book.state = BookState::wishlist; });
        return;
    case EditAction::moveToLibrary:
        writeSelectedBooks(BookActionText::notMoved(m_selectedBooks, BookState::library),
                           [](Book& book) { book.state = BookState::library; });
        return;
    }
}

void BookListPresenterBase::didSelectTags(const QList<Tag>& tags) {
    // The test for tags already carried is made on the stored book, not on the one shown. A stored
    // book with tags A and B that is given B and C ends up with A, B, C.
    writeSelectedBooks(BookActionText::tagsNotAdded(m_selectedBooks), [tags](Book& book) {
        for (const Tag& tag : tags)
            if (!carriesTag(book, tag))
                book.tagList.append(tag);
    });
}

void BookListPresenterBase::didSelectSeries(const std::optional<Series>& series) {
    // A choice of no series is an ordinary value here and takes the books out of the series they
    // were in.
    writeSelectedBooks(BookActionText::seriesNotSet(m_selectedBooks), [series](Book& book) {
        if (book.series != series)
            book.series = series;
    });
}

namespace {

// Whether a change under the write lock found books to change; else `finish` hears why not.
bool foundBooks(const platform::Result<LocalBookRepository::ChangedBooks>& result,
                const PendingBookWrites::Answer& finish) {
    if (!result) {
        finish(platform::fail(result.error()));
        return false;
    }
    // The store reported no error, yet none of the requested books was there to change, so the
    // answer is a failure instead of a success without effect.
    if (result->books.isEmpty()) {
        finish(platform::fail(StoredBookChange::bookGone()));
        return false;
    }
    return true;
}

} // namespace

// The common way for changes to reach the store. When the answer comes, `ended` runs first and
// only if the list still exists, whatever the outcome; then feedback is given for a success or a
// failure. A plain false is passed over in silence: the changes to one book return it where the
// stored book is already as asked.
bool BookListPresenterBase::writeBooks(const QStringList& ids, const QString& notDone,
                                       std::function<void(PendingBookWrites::Answer)> write,
                                       std::function<void(BookListPresenterBase&)> ended) {
    std::weak_ptr<BookListPresenterBase> weak = weak_from_this();
    auto feedback = m_feedbackService;
    // Told even when the list has gone meanwhile: the user asked for it and must learn that it was not done.
    return PendingBookWrites::shared().write(ids, std::move(write),
                                             [weak, feedback, notDone, ended](platform::Result<bool> answer) {
                                                 if (auto self = weak.lock(); self && ended)
                                                     ended(*self);
                                                 if (feedback && !(answer && !*answer))
                                                     feedback->feedback(toldAsNotSaved(answer, notDone));
                                             });
}

void BookListPresenterBase::writeSelectedBooks(const QString& notDone, std::function<void(Book&)> change) {
    // Reduces the selection to ids, each once and without books whose write is under way. With A,
    // B, A selected and B being written, only A is left. If nothing remains, the selection is
    // forgotten without any feedback.
    QStringList ids;
    for (const Book& book : m_selectedBooks)
        if (!ids.contains(book.id) && !PendingBookWrites::shared().contains(book.id))
            ids.append(book.id); // a book being written shows it; it is not written twice
    auto repository = m_localBookRepository;
    if (ids.isEmpty()) {
        m_selectedBooks.clear();
        return;
    }
    std::weak_ptr<BookListPresenterBase> weak = weak_from_this();
    writeBooks(
        ids, notDone,
        [repository, ids, change, weak](PendingBookWrites::Answer finish) {
            // The books as stored when the store is locked for the write, so that only this change is written
            // over what others did meanwhile.
            repository->modify(
                BookListRequest(BookListRequest::Books::withIds(ids)),
                [change](Book& book) -> platform::Result<bool> {
                    // Unlike the changes to one book, this reports true for each book, also for
                    // one that already had the state, tags or series asked for.
                    change(book);
                    return true;
                },
                [ids, finish, weak](platform::Result<LocalBookRepository::ChangedBooks> result) {
                    // foundBooks() has already given the answer in this case, so finish() must not
                    // be called again.
                    if (!foundBooks(result, finish))
                        return;
                    // In the order asked for, each identifier once.
                    QList<Book> books;
                    // Ids without a stored book are skipped. Asked for 3, 1, 2 and given the books
                    // 1 and 3, the result is 3, 1.
                    for (const QString& id : ids)
                        for (const Book& book : result->books)
                            if (book.id == id) {
                                books.append(book);
                                break;
                            }
                    // Handed over before finish(), because the end of the write clears
                    // m_selectedBooks; in the other order the list could be filled again after it
                    // was cleared.
                    onMain(weak, [books](BookListPresenterBase& self) { self.m_selectedBooks = books; });
                    finish(true);
                });
        },
        [](BookListPresenterBase& self) { self.m_selectedBooks.clear(); });
}

// Only the id of the given book goes into the write. `change` works on the stored book and tells
// by its return value whether it altered anything, so fields that differ in the shown copy are not
// written back. The repository is captured by itself, so the write does not depend on the
// presenter staying alive.
void BookListPresenterBase::changeOneBook(const Book& book, const QString& notDone,
                                          std::function<bool(Book&)> change,
                                          std::optional<double> readToPage) {
    auto repository = m_localBookRepository;
    writeBooks(
        {book.id}, notDone, [repository, id = book.id, change, readToPage](PendingBookWrites::Answer finish) {
            StoredBookChange::write(
                repository, id, [change](Book& stored) -> platform::Result<bool> { return change(stored); },
                readToPage, finish);
        });
}

// Actions on one book ---------------------------------------------------------------------------------------

void BookListPresenterBase::moveToLibrary(const Book& book) {
    moveTo(book, BookState::library);
}

void BookListPresenterBase::moveToWishlist(const Book& book) {
    moveTo(book, BookState::wishlist);
}

void BookListPresenterBase::moveTo(const Book& book, BookState state) {
    // Checked twice: here on the shown book, to spare a write that would do nothing, and inside
    // the change on the stored book, which may have been moved since it was read.
    if (book.state == state)
        return;
    changeOneBook(book, BookActionText::notMoved({book}, state), [state](Book& stored) {
        if (stored.state == state)
            return false;
        stored.state = state;
        return true;
    });
}

void BookListPresenterBase::remove(const Book& book) {
    // The state is cleared on a copy that goes to the repository; the caller's book keeps its
    // state.
    Book copy = book;
    copy.state = BookState::none;
    auto repository = m_localBookRepository;
    // The delete may wait for another program's write: the list is covered meanwhile, and every list refuses
    // to open, drag or change the book again before the store has answered. A failure is told once, and the
    // book stays in the list as it stays in the store.
    const bool started = writeBooks(
        {book.id}, BookActionText::notRemoved(book),
        [repository, copy](PendingBookWrites::Answer finish) { repository->remove(copy, finish); },
        [](BookListPresenterBase& self) { self.m_saving.end(self.m_view.lock()); });
    // The list is covered only if the write has really begun. The cover is lifted by the `ended`
    // callback above, after a success as well as a failure.
    if (started)
        m_saving.begin(m_view.lock());
}

void BookListPresenterBase::set(const Book& book, ReadStatus readStatus) {
    if (book.readStatus == readStatus)
        return;
    // Marking a book as read also puts the reading position on its last page: with a pageCount of
    // 320, readToPage is 320.0. For another status, or an unknown page count, it stays empty.
    std::optional<double> readToPage;
    if (readStatus == ReadStatus::read && book.pageCount)
        readToPage = double(*book.pageCount);
    changeOneBook(
        book, BookActionText::statusNotSet(book, readStatus),
        [readStatus](Book& stored) {
            if (stored.readStatus == readStatus)
                return false;
            // The new status is worked into the stored book, not into the one passed to set(), so
            // other fields changed since the list was read survive.
            stored = LocalBookRepository::withReadStatus(stored, readStatus);
            return true;
        },
        readToPage);
}

// The tag goes to the end of the stored tags, which keep their order. As in moveTo(), the shown
// book is checked first and the stored one again during the write.
void BookListPresenterBase::add(const Tag& tag, const Book& to) {
    if (carriesTag(to, tag))
        return;
    changeOneBook(to, BookActionText::tagNotAdded(to, tag), [tag](Book& stored) {
        if (carriesTag(stored, tag))
            return false;
        stored.tagList.append(tag);
        return true;
    });
}

// Feedback
// ----------------------------------------------------------------------------------------------------

void BookListPresenterBase::giveFeedback(const platform::Result<bool>& result) {
    // The feedback service may be absent, as writeBooks() also allows; the result is then dropped
    // quietly.
    if (m_feedbackService)
        m_feedbackService->feedback(result);
}

// Used for failed reads of the list. Failed writes are told by writeBooks() instead, with a text
// that names what was not done.
void BookListPresenterBase::reportFailure(const platform::Error& error) {
    giveFeedback(platform::fail(error));
}

} // namespace shelvara
