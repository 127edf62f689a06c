/*
 * Fills a single-choice list with library and wishlist books and passes the chosen one on.
 * Attaching the view, a changed search text and a cancelled search each start a fetch; its answer
 * goes through onMain to didFetchBooks, which reloads the view if it is still there. Choosing a
 * book, dismissing and a failed load with the view attached all end in the coordinator's
 * dismissBookSelection.
 */
#include "app/quotes/InsertQuoteBookListSelectPresenter.h"

#include "app/quotes/WeakQuoting.h"
#include "app/shell/flow/OnMain.h"
#include "platform/core/Localized.h"

namespace shelvara {

InsertQuoteBookListSelectPresenter::InsertQuoteBookListSelectPresenter(
    std::shared_ptr<LocalBookRepository> localBookRepository, std::shared_ptr<FilterService> filterService,
    std::shared_ptr<FeedbackService> feedbackService, std::weak_ptr<Quoting> coordinator,
    std::weak_ptr<InsertQuoteBookListSelectPresenterDelegate> delegate)
    : m_localBookRepository(std::move(localBookRepository)), m_filterService(std::move(filterService)),
      m_feedbackService(std::move(feedbackService)),
      m_coordinator(std::make_shared<WeakQuoting>(std::move(coordinator))), m_delegate(std::move(delegate)) {}

std::optional<std::vector<KeyAction>> InsertQuoteBookListSelectPresenter::keyActions() const {
    return std::vector<KeyAction>{KeyAction::dismiss, KeyAction::search};
}

void InsertQuoteBookListSelectPresenter::attach(const std::shared_ptr<SelectableListViewProtocol>& view) {
    m_view = view;
    if (view) {
        view->setTitle(platform::Localized::string(QStringLiteral("Select")));
        view->setSelectButtonHidden(true);
        view->setMultipleSelection(false);
        // The picker offers the search its key command promises.
        view->setIsSearchable(true);
    }
    // The fetch starts even with a null view; didFetchBooks then finds nothing to reload and drops
    // the books.
    fetchBooks();
}

void InsertQuoteBookListSelectPresenter::detachView() {
    m_view.reset();
}

void InsertQuoteBookListSelectPresenter::fetchBooks() {
    // A fetch still under way holds the presenter only weakly, so it does not keep a closed picker
    // alive.
    std::weak_ptr<InsertQuoteBookListSelectPresenter> weak = weak_from_this();
    m_localBookRepository->fetch(
        BookListRequest(BookListRequest::Books::inStates({BookState::library, BookState::wishlist}))
            .narrowed(m_filterService->filter(std::optional<Filter>(), m_search))
            .ordered(BookListRequest::Order::titleIgnoringCase),
        [weak](platform::Result<QList<Book>> result) {
            // The lambda is mutable so that the book list can be moved out of the captured result
            // instead of copied.
            onMain(weak, [result = std::move(result)](InsertQuoteBookListSelectPresenter& self) mutable {
                if (!result) {
                    if (self.m_feedbackService)
                        self.m_feedbackService->feedback(platform::fail(result.error()));
                    // Only a picker still on screen closes: after that the top screen is another one.
                    if (self.m_view.lock())
                        self.m_coordinator->dismissBookSelection();
                    return;
                }
                self.didFetchBooks(std::move(*result));
            });
        });
}

void InsertQuoteBookListSelectPresenter::didFetchBooks(QList<Book> books) {
    if (auto view = m_view.lock())
        view->reload(SelectableItemSectionViewModel::bookRows(std::move(books)), false);
}

void InsertQuoteBookListSelectPresenter::search(const QString& text) {
    const QString lowered = text.toLower();
    // Both sides are lower case, so going from "Dune" to "dune" starts no second fetch. An empty
    // text differs from no search at all: the first one is stored and fetches.
    if (m_search && *m_search == lowered)
        return;
    m_search = lowered;
    fetchBooks();
}

void InsertQuoteBookListSelectPresenter::cancelSearch() {
    m_search.reset();
    fetchBooks();
}

// A row that carries no book is ignored and the picker stays open. Otherwise the delegate hears of
// the choice before the picker closes; if the delegate is gone, the picker closes all the same.
void InsertQuoteBookListSelectPresenter::didSelect(const SelectableItem& item) {
    const Book* book = item.associated<Book>();
    if (!book)
        return;
    if (auto delegate = m_delegate.lock())
        delegate->didSelect(*book);
    m_coordinator->dismissBookSelection();
}

void InsertQuoteBookListSelectPresenter::dismiss() {
    m_coordinator->dismissBookSelection();
}

} // namespace shelvara
