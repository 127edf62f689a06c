/*
 * Runs catalogue searches for the results screen, keeps the found books in m_books and sends the
 * reader's changes to the local store. The searches go through run, which numbers each one; the
 * catalogue's answer comes back to didSearch, which replaces m_books and reloads the view. The
 * store actions do not edit m_books themselves: a store change notice leads to refreshStoredState,
 * which puts the stored copies into the results. attach has to come before a search, since run
 * asks the catalogue nothing without a view.
 */
#include "app/search/SearchableBookListPresenter.h"

#include "app/search/WeakSearching.h"
#include "app/shell/books/BookActionText.h"
#include "app/shell/books/CataloguePlaceholder.h"
#include "app/shell/books/StoredBookChange.h"
#include "app/shell/flow/NotSaved.h"
#include "app/shell/flow/OnMain.h"
#include "kit/model/BookIdentifiers.h"
#include "kit/model/TextHelpers.h"
#include "kit/remote/QueryEncoding.h"
#include "platform/core/Localized.h"
#include "platform/dispatch/DispatchQueue.h"

#include <algorithm>

namespace shelvara {

namespace {

using platform::DispatchQueue;
using platform::Localized;

bool carriesTag(const Book& book, const Tag& tag) {
    return std::any_of(book.tagList.cbegin(), book.tagList.cend(),
                       [&](const Tag& carried) { return carried.id() == tag.id(); });
}

} // namespace

SearchableBookListPresenter::SearchableBookListPresenter(
    std::optional<QString> name, std::shared_ptr<RemoteBookRepository> remoteBookRepository,
    std::shared_ptr<LocalBookRepository> localBookRepository,
    std::shared_ptr<FeedbackService> feedbackService, std::weak_ptr<Searching> searchCoordinator,
    platform::NotificationCenter& notificationCenter)
    : m_remoteBookRepository(std::move(remoteBookRepository)),
      m_localBookRepository(std::move(localBookRepository)),
      m_searchCoordinator(std::make_shared<WeakSearching>(std::move(searchCoordinator))),
      m_feedbackService(std::move(feedbackService)), m_name(std::move(name)) {
    // The callback reads m_books when it runs, so a notice refreshes the results held at that
    // moment. m_view is still empty here and is filled by attach.
    m_storeChanges.follow(notificationCenter, *this, m_view, [this] { refreshStoredState(m_books); });
}

SearchableBookListPresenter::~SearchableBookListPresenter() = default;

// Screen life cycle
// ------------------------------------------------------------------------------------------

void SearchableBookListPresenter::attach(const std::shared_ptr<SearchableBookListViewProtocol>& view) {
    m_view = view;
    if (view) {
        view->showLeftTitle(Localized::string(QStringLiteral("Search")));
        view->setSearchBarPlaceholder(Localized::string(QStringLiteral("SearchOnlinePlaceholder")));
        view->showDismissButton(true);
        view->showAdvancedSearchButton(true);
        CataloguePlaceholder::showSearch(*view);
    }
    // The list starts empty at each attach, also when the view passed in is null.
    m_books.clear();
    reloadView();
}

void SearchableBookListPresenter::viewDidAppear() {
    // An appearance does one of three things: it searches for the initial text, focuses the search
    // field on a first appearance without such a text, or catches up on a store change that is
    // still pending.
    if (m_name) {
        // The text is copied out before m_name is cleared, because it is still needed below.
        // Clearing it makes the initial search happen once, not again each time the screen
        // returns.
        const QString name = *m_name;
        m_name.reset();
        if (auto view = m_view.lock())
            view->setSearchText(name);
        if (TextHelpers::isIsbn(name))
            searchByIsbn(name);
        else
            searchByName(name);
        m_firstLoad = false;
    } else if (m_firstLoad) {
        if (auto view = m_view.lock())
            view->focusSearch();
        m_firstLoad = false;
    } else {
        m_storeChanges.reloadIfPending();
    }
}

void SearchableBookListPresenter::reloadView() {
    if (auto view = m_view.lock())
        view->reloadBooks(m_books, true, true, true, true, true, false);
}

// Searching
// --------------------------------------------------------------------------------------------------

void SearchableBookListPresenter::cancelSearch() {
    ++m_generation; // an answer still on its way belongs to what was cancelled
    if (auto view = m_view.lock())
        CataloguePlaceholder::showSearch(*view);
    m_books.clear();
    reloadView();
}

void SearchableBookListPresenter::searchButtonDidTap(const QString& text) {
    if (TextHelpers::isIsbn(text))
        searchByIsbn(text);
    else
        searchByName(text);
}

void SearchableBookListPresenter::searchByIsbn(const QString& isbn) {
    run(Kind::isbn, isbn, std::nullopt);
}

void SearchableBookListPresenter::searchByName(const QString& name) {
    run(Kind::name, name, std::nullopt);
}

void SearchableBookListPresenter::search(const AdvancedSearch& advancedSearch) {
    // Kept so that advancedSearchDidTap can open the form with this query again.
    m_advancedSearch = advancedSearch;
    if (auto view = m_view.lock())
        view->setSearchText(advancedSearch.searchText());
    run(Kind::advanced, QString(), advancedSearch);
}

void SearchableBookListPresenter::run(Kind kind, const QString& text,
                                      const std::optional<AdvancedSearch>& advanced) {
    // The number is raised before anything else, so even a search with empty text makes earlier
    // answers stale. If m_generation is 4, this run takes 5, and an answer carrying 4 is dropped
    // in didSearch.
    const quint64 generation = ++m_generation;
    if (kind != Kind::advanced) {
        if (text.isEmpty()) {
            if (auto view = m_view.lock())
                CataloguePlaceholder::showSearch(*view);
            m_books.clear();
            reloadView();
            return;
        }
        // A plain search with text replaces the form's query, so the form next opens without it.
        m_advancedSearch.reset();
    }
    auto view = m_view.lock();
    if (!view)
        return; // without a screen nothing is asked
    std::weak_ptr<SearchableBookListPresenter> weak = weak_from_this();
    auto repository = m_remoteBookRepository;
    // The request starts inside the callback given to showLoading. It holds copies of its inputs
    // and only a weak reference to the presenter, so a waiting request does not keep the presenter
    // of a closed screen alive.
    view->showLoading([weak, repository, kind, text, advanced, generation] {
        if (weak.expired() || !repository)
            return;
        auto completion = [weak, kind, text, generation](platform::Result<QList<Book>> result) {
            onMain(weak,
                   [kind, text, generation, result = std::move(result)](SearchableBookListPresenter& self) {
                       self.didSearch(generation, kind, text, result);
                   });
        };
        // Texts are capped before they leave; the repositories percent-encode them into the request.
        const auto capped = [](const std::optional<QString>& value) -> std::optional<QString> {
            // A form field that was left unset stays unset in the request instead of turning into
            // an empty string.
            return value ? std::optional<QString>(QueryEncoding::capped(*value)) : std::nullopt;
        };
        switch (kind) {
        case Kind::isbn:
            repository->searchByIsbn(QueryEncoding::capped(text), true, std::move(completion));
            break;
        case Kind::name:
            repository->searchByName(QueryEncoding::capped(text), true, std::move(completion));
            break;
        case Kind::advanced:
            // advanced is dereferenced without a check, so whoever calls run with Kind::advanced
            // must pass a query, as search does.
            repository->searchByTitle(capped(advanced->title), capped(advanced->author),
                                      advanced->language ? std::optional<QString>(advanced->language->code())
                                                         : std::nullopt,
                                      true, std::move(completion));
            break;
        }
    });
}

void SearchableBookListPresenter::didSearch(quint64 generation, Kind kind, const QString& text,
                                            const platform::Result<QList<Book>>& result) {
    if (generation != m_generation)
        return; // a later search (or a cancel) replaced this one
    auto view = m_view.lock();
    // The loading state is taken down before the ISBN fallback below, because the second run calls
    // showLoading again.
    if (view)
        view->hideLoading();
    const bool unreachable = !result && RemoteBookRepository::isRequestFailure(result.error());
    // An ISBN the catalogues do not know is tried as free text; one they could not be asked about is not.
    if (kind == Kind::isbn && !unreachable && (!result || result->isEmpty())) {
        // The retry runs as Kind::name under a new generation, so it cannot reach this branch a
        // second time. Returning here keeps the empty ISBN answer from being shown in between.
        searchByName(text);
        return;
    }
    // A failed request is not an empty answer: the placeholder says the catalogue cannot be reached.
    if (view)
        CataloguePlaceholder::showOutcome(*view, result);
    // The list is replaced after a failure too, by an empty one, so the books of the previous
    // search do not stay under the placeholder.
    m_books = result ? *result : QList<Book>();
    reloadView();
}

// Store state
// ------------------------------------------------------------------------------------------------

void SearchableBookListPresenter::refreshStoredState(const QList<Book>& books) {
    // Without identifiers or without a store there is nothing to ask, and the list stays as shown.
    const QStringList identifiers = BookIdentifiers::of(books);
    if (identifiers.isEmpty() || !m_localBookRepository)
        return;
    auto self = shared_from_this(); // kept until the store answered
    m_localBookRepository->fetch(BookListRequest(m_filterService.filter(identifiers)),
                                 [self, books](platform::Result<QList<Book>> result) {
                                     if (!result)
                                         return; // the list stays as it is
                                     // The merge works on a copy, and m_books is assigned only in
                                     // the onMain step. Books are replaced in place, so the
                                     // catalogue's order is kept.
                                     QList<Book> updated = books;
                                     for (Book& book : updated) {
                                         // A match replaces the whole result with the stored book,
                                         // not just its state. A result without a match loses its
                                         // state: a book shown as library and deleted since then
                                         // goes back to none, so moveToLibrary no longer takes it
                                         // for one already there.
                                         const auto stored = std::find_if(
                                             result->cbegin(), result->cend(), [&](const Book& candidate) {
                                                 return BookIdentifiers::same(candidate, book);
                                             });
                                         if (stored != result->cend())
                                             book = *stored;
                                         else if (book.state != BookState::none)
                                             book.state = BookState::none;
                                     }
                                     onMain(std::weak_ptr<SearchableBookListPresenter>(self),
                                            [updated](SearchableBookListPresenter& presenter) {
                                                presenter.m_books = updated;
                                                presenter.reloadView();
                                            });
                                 });
}

// Navigation
// -------------------------------------------------------------------------------------------------

void SearchableBookListPresenter::didSelect(const Book& book) {
    m_searchCoordinator->showDetail(book);
}

void SearchableBookListPresenter::dismissDidTap() {
    m_searchCoordinator->finish();
}

void SearchableBookListPresenter::advancedSearchDidTap() {
    // The form gets the last advanced query, if there is one, and this presenter as its delegate;
    // the reader's new query comes back through search.
    m_searchCoordinator->showAdvancedSearch(m_advancedSearch, shared_from_this());
}

// Store actions
// ----------------------------------------------------------------------------------------------

bool SearchableBookListPresenter::writeBook(const Book& book, const QString& notDone,
                                            std::function<void(PendingBookWrites::Answer)> write,
                                            std::function<void(SearchableBookListPresenter&)> ended) {
    std::weak_ptr<SearchableBookListPresenter> weak = weak_from_this();
    auto feedback = m_feedbackService;
    // Every list shows the book being written and takes no second action on it until the store answers; a
    // failure is told once, naming what was not done, even when the results have gone meanwhile.
    return PendingBookWrites::shared().write({book.id}, std::move(write),
                                             [weak, feedback, notDone, ended](platform::Result<bool> answer) {
                                                 if (auto self = weak.lock(); self && ended)
                                                     ended(*self);
                                                 // Only an answer that holds false skips the
                                                 // feedback; an error and an answer of true both pass
                                                 // through toldAsNotSaved.
                                                 if (feedback && !(answer && !*answer))
                                                     feedback->feedback(toldAsNotSaved(answer, notDone));
                                             });
}

void SearchableBookListPresenter::moveToLibrary(const Book& book) {
    moveTo(book, BookState::library);
}

void SearchableBookListPresenter::moveToWishlist(const Book& book) {
    moveTo(book, BookState::wishlist);
}

void SearchableBookListPresenter::moveTo(const Book& book, BookState state) {
    if (book.state == state)
        return;
    // The new state is set on a copy. The shown book changes only when the store's change is read
    // back, so a failed write leaves the row as it was.
    Book copy = book;
    copy.state = state;
    auto repository = m_localBookRepository;
    writeBook(book, BookActionText::notMoved({book}, state),
              [repository, state, copy](auto finish) { repository->add(state, copy, finish); });
}

void SearchableBookListPresenter::remove(const Book& book) {
    Book copy = book;
    copy.state = BookState::none;
    auto repository = m_localBookRepository;
    // The delete may wait for another program's write: the results are covered meanwhile, and the result
    // stays as stored after a failure.
    const bool started = writeBook(
        book, BookActionText::notRemoved(book),
        [repository, copy](PendingBookWrites::Answer finish) { repository->remove(copy, finish); },
        [](SearchableBookListPresenter& self) { self.m_saving.end(self.m_view.lock()); });
    // The cover is raised only for a write that was accepted, because the call that takes it down
    // belongs to that write's answer.
    if (started)
        m_saving.begin(m_view.lock());
}

void SearchableBookListPresenter::changeStoredBook(const Book& book, const QString& notDone,
                                                   LocalBookRepository::BookChange change,
                                                   std::optional<double> readToPage) {
    auto repository = m_localBookRepository;
    // Only the id goes along, since the list's copy may lack edits made elsewhere after the
    // search.
    writeBook(book, notDone,
              [repository, id = book.id, change, readToPage](PendingBookWrites::Answer finish) {
                  StoredBookChange::write(repository, id, change, readToPage, finish);
              });
}

void SearchableBookListPresenter::set(const Book& book, ReadStatus readStatus) {
    if (book.readStatus == readStatus)
        return;
    // A page is passed only when the book becomes read and its page count is known: 320 pages give
    // 320.0. For another status, or without a count, it stays empty.
    std::optional<double> readToPage;
    if (readStatus == ReadStatus::read && book.pageCount)
        readToPage = double(*book.pageCount);
    changeStoredBook(
        book, BookActionText::statusNotSet(book, readStatus),
        [readStatus](Book& stored) -> platform::Result<bool> {
            // The check is repeated on the stored copy, because the list's copy tested above can
            // be out of date. Returning false reports that nothing needed writing.
            if (stored.readStatus == readStatus)
                return false;
            stored = LocalBookRepository::withReadStatus(stored, readStatus);
            return true;
        },
        readToPage);
}

void SearchableBookListPresenter::add(const Tag& tag, const Book& to) {
    // Membership by identifier: a tag renamed or recounted since the list was read is still the same tag.
    if (carriesTag(to, tag))
        return;
    changeStoredBook(to, BookActionText::tagNotAdded(to, tag), [tag](Book& stored) -> platform::Result<bool> {
        // As in set, the stored copy is tested again, so a tag that was added from another screen
        // in the meantime is not appended twice.
        if (carriesTag(stored, tag))
            return false;
        stored.tagList.append(tag);
        return true;
    });
}

} // namespace shelvara
