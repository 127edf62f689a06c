/*
 * Offers the books that can be lent to one contact and keeps two id lists, the opening choice and
 * the current one, whose difference decides whether the button closes or saves. Attaching a view
 * starts a load, and didFetchBooks takes the opening choice from its answer before the rows are
 * shown. Ticks change only the current list; the store is not written until saveDidTap hands both
 * lists to the delegate. A search fetches again but leaves the ticks alone, since they are kept as
 * ids and not in the rows.
 */
#include "app/lending/LendBookListSelectPresenter.h"

#include "app/shell/flow/OnMain.h"
#include "platform/core/Localized.h"

#include <QSet>

namespace shelvara {

LendBookListSelectPresenter::LendBookListSelectPresenter(
    std::shared_ptr<LocalBookRepository> localBookRepository, std::shared_ptr<FilterService> filterService,
    std::shared_ptr<FeedbackService> feedbackService, std::shared_ptr<Lending> lendCoordinator,
    Contact contact, QStringList bookIds, std::weak_ptr<LendBookListSelectPresenterDelegate> delegate)
    : m_localBookRepository(std::move(localBookRepository)), m_filterService(std::move(filterService)),
      m_feedbackService(std::move(feedbackService)), m_lendCoordinator(std::move(lendCoordinator)),
      m_contact(std::move(contact)), m_startSelectedBookIds(bookIds), m_selectedBookIds(std::move(bookIds)),
      m_delegate(std::move(delegate)) {}

// Compared as sets because unticking a book and ticking it again moves its id to the end: [a, b]
// becomes [b, a], which still counts as unchanged.
bool LendBookListSelectPresenter::isUnchanged() const {
    return QSet<QString>(m_startSelectedBookIds.begin(), m_startSelectedBookIds.end()) ==
           QSet<QString>(m_selectedBookIds.begin(), m_selectedBookIds.end());
}

std::optional<std::vector<KeyAction>> LendBookListSelectPresenter::keyActions() const {
    return std::vector<KeyAction>{isUnchanged() ? KeyAction::dismiss : KeyAction::save, KeyAction::search};
}

void LendBookListSelectPresenter::attach(const std::shared_ptr<SelectableListViewProtocol>& view) {
    m_view = view;
    if (view) {
        view->setTitle(platform::Localized::string(QStringLiteral("Select")));
        view->setSelectButtonHidden(true);
        view->setMultipleSelection(true);
        // The picker offers the search its key command promises.
        view->setIsSearchable(true);
    }
    // Until the first load answers, both lists hold the ids given to the constructor, so this
    // shows the close button.
    rebuildSaveButton();
    fetchBooks();
}

void LendBookListSelectPresenter::detachView() {
    m_view.reset();
}

void LendBookListSelectPresenter::rebuildSaveButton() {
    auto view = m_view.lock();
    if (!view)
        return;
    if (isUnchanged())
        view->showCloseButton(true);
    else
        view->showDoneButton(platform::Localized::string(QStringLiteral("Save")));
}

void LendBookListSelectPresenter::fetchBooks() {
    // Books of the library or the wishlist that are lent to this contact or to no one.
    const auto inLists = BookListRequest::Books::inStates({BookState::library, BookState::wishlist});
    const auto lendable = BookListRequest::Books::lendableTo(m_contact.id());
    const std::optional<QString> search = m_search;
    // An empty search text narrows nothing as far as the opening choice goes, so its answer may
    // still set it.
    const bool searched = search && !search->isEmpty();
    std::weak_ptr<LendBookListSelectPresenter> weak = weak_from_this();
    m_localBookRepository->fetch(
        BookListRequest({inLists, lendable})
            .narrowed(m_filterService->filter(std::optional<Filter>(), search))
            .ordered(BookListRequest::Order::titleIgnoringCase),
        [weak, searched](platform::Result<QList<Book>> result) {
            // searched travels with the request: by the time the answer is handled, m_search may
            // already hold another text.
            onMain(weak, [result = std::move(result), searched](LendBookListSelectPresenter& self) mutable {
                if (!result) {
                    if (self.m_feedbackService)
                        self.m_feedbackService->feedback(platform::fail(result.error()));
                    // Once the picker is closed, the top sheet is another one.
                    if (self.m_lendCoordinator && self.m_view.lock())
                        self.m_lendCoordinator->dismissPresented();
                    return;
                }
                self.didFetchBooks(std::move(*result), searched);
            });
        });
}

// Settles the ids before the rows are reloaded, because isSelected answers from m_selectedBookIds.
void LendBookListSelectPresenter::didFetchBooks(QList<Book> books, bool searched) {
    const QString contactId = m_contact.id();
    // A book on loan to someone else must not be offered, as ticking it would lend it a second
    // time. Contacts are compared by id.
    books.removeIf([&](const Book& book) { return book.loaned && book.loaned->id() != contactId; });
    // The lists are replaced at most once, and not after the user has ticked something, so a later
    // answer cannot wipe a choice. Example: opened with [a] while the store has a and b lent, both
    // lists become [a, b]; ticking c then makes [a, b, c] against [a, b], and only c is new.
    if (!m_startRead && !searched && !m_toggled) {
        // What is lent now, as the store has it, is what shows ticked.
        m_startRead = true;
        m_startSelectedBookIds.clear();
        for (const Book& book : std::as_const(books))
            if (book.loaned)
                m_startSelectedBookIds.append(book.id);
        m_selectedBookIds = m_startSelectedBookIds;
        rebuildSaveButton();
    }
    if (auto view = m_view.lock())
        view->reload(SelectableItemSectionViewModel::bookRows(std::move(books)), false);
}

void LendBookListSelectPresenter::search(const QString& text) {
    const QString lowered = text.toLower();
    // The text is compared in lower case, so "Dune" after "dune" causes no second fetch.
    if (m_search && *m_search == lowered)
        return;
    m_search = lowered;
    fetchBooks();
}

void LendBookListSelectPresenter::cancelSearch() {
    // Forgetting the text also lets the same search run again later; otherwise search would take
    // it for a repeat and return.
    m_search.reset();
    fetchBooks();
}

void LendBookListSelectPresenter::didSelect(const SelectableItem& item) {
    const Book* book = item.associated<Book>();
    if (!book)
        return;
    m_toggled = true;
    // A tap toggles: a ticked book leaves the choice, another is appended. The opening list stays
    // untouched, as saving needs it for comparison.
    if (m_selectedBookIds.contains(book->id))
        m_selectedBookIds.removeAll(book->id);
    else
        m_selectedBookIds.append(book->id);
    if (m_feedbackService)
        m_feedbackService->feedbackOnTap();
    rebuildSaveButton();
}

// Looks at the choice and not at the book's loan, so a book ticked but not yet saved shows as
// ticked after a search has rebuilt the rows.
bool LendBookListSelectPresenter::isSelected(const SelectableItem& item) const {
    const Book* book = item.associated<Book>();
    return book && m_selectedBookIds.contains(book->id);
}

void LendBookListSelectPresenter::done() {
    saveDidTap();
}

void LendBookListSelectPresenter::dismiss() {
    saveDidTap();
}

void LendBookListSelectPresenter::saveDidTap() {
    if (m_saving)
        return; // the picker closes when the loans are stored, or stays with its choice when they were not
    const auto keep = shared_from_this(); // closing the picker releases the screen that owns this presenter
    // A null delegate stands for two cases, nothing to save or a receiver that is gone; both close
    // the picker without writing.
    auto delegate = isUnchanged() ? nullptr : m_delegate.lock();
    if (!delegate) {
        if (m_lendCoordinator)
            m_lendCoordinator->dismissPresented();
        return;
    }
    // The store may wait for another program's write: the picker takes no tick meanwhile.
    m_saving = true;
    if (auto view = m_view.lock())
        view->setSaving(true);
    // m_saving has to be set before this call, since the delegate's default save runs the callback
    // at once. The callback holds the presenter weakly, so an answer that comes after the picker
    // is gone does nothing.
    delegate->save(m_selectedBookIds, m_startSelectedBookIds, [weak = weak_from_this()](bool saved) {
        auto self = weak.lock();
        if (!self)
            return;
        // Cleared on failure too, so the user can try again with the same choice.
        self->m_saving = false;
        if (auto view = self->m_view.lock())
            view->setSaving(false);
        if (saved && self->m_lendCoordinator)
            self->m_lendCoordinator->dismissPresented();
    });
}

} // namespace shelvara
