/*
 * Looks up editions of one book and hands the chosen one back to the form. Attaching prepares the
 * screen and starts the loading state, whose callback sends the single request; the answer fills
 * the full list and the shown list together. Typing only rebuilds the shown list from the full
 * one. A tap raises an alert, and its answer changes the presenter's own copy of the book, passes
 * that to the delegate and dismisses the list.
 */
#include "app/insert/BookFillInfoListPresenter.h"
#include "app/shell/flow/OnMain.h"

#include "app/insert/WeakInserting.h"
#include "app/shell/books/CataloguePlaceholder.h"
#include "kit/remote/QueryEncoding.h"
#include "kit/remote/RemoteBookRepository.h"
#include "platform/core/Localized.h"
#include "platform/dispatch/DispatchQueue.h"

namespace shelvara {

namespace {

using platform::DispatchQueue;
using platform::Localized;

// A text that says something: present and not empty.
std::optional<QString> given(const std::optional<QString>& text) {
    if (!text || text->isEmpty())
        return std::nullopt;
    return QueryEncoding::capped(*text);
}

} // namespace

// The book is copied, so applying an edition leaves the caller's object alone. The flow's wrapper
// is created here and is never null, which is why the methods below call it without a check.
BookFillInfoListPresenter::BookFillInfoListPresenter(
    const Book& book, std::shared_ptr<RemoteBookRepository> remoteBookRepository,
    std::weak_ptr<Inserting> insertCoordinator)
    : m_remoteBookRepository(std::move(remoteBookRepository)),
      m_insertCoordinator(std::make_shared<WeakInserting>(std::move(insertCoordinator))),
      m_bookToSearchFor(book) {}

void BookFillInfoListPresenter::attach(const std::shared_ptr<SearchableBookListViewProtocol>& view) {
    m_view = view;
    if (!view)
        return; // without a screen nothing is asked
    view->showLeftTitle(Localized::string(QStringLiteral("Search")));
    view->setSearchBarPlaceholder(Localized::string(QStringLiteral("Search")));
    view->showDismissButton(true);
    CataloguePlaceholder::showSearch(*view);
    m_filteredBooks.clear();
    reloadView();
    // The closures handed to the view and the repository hold the presenter weakly, so a pending
    // one does not keep it alive after the list has closed.
    std::weak_ptr<BookFillInfoListPresenter> weak = weak_from_this();
    view->showLoading([weak] {
        if (auto self = weak.lock())
            self->startSearch();
    });
}

void BookFillInfoListPresenter::startSearch() {
    if (!m_view.lock() || !m_remoteBookRepository)
        return;
    std::weak_ptr<BookFillInfoListPresenter> weak = weak_from_this();
    // One completion serves all three searches. Exactly one branch below runs, so it is moved from
    // only once.
    auto completion = [weak](platform::Result<QList<Book>> result) {
        onMain(weak,
               [result = std::move(result)](BookFillInfoListPresenter& self) { self.didSearch(result); });
    };
    // An ISBN field holding no text is no ISBN: the search falls through to the next identifier, then to
    // the title and the authors.
    if (const auto isbn13 = given(m_bookToSearchFor.isbn13))
        m_remoteBookRepository->searchByIsbn(*isbn13, false, std::move(completion));
    else if (const auto isbn10 = given(m_bookToSearchFor.isbn10))
        m_remoteBookRepository->searchByIsbn(*isbn10, false, std::move(completion));
    else
        m_remoteBookRepository->searchByTitle(given(m_bookToSearchFor.title),
                                              given(m_bookToSearchFor.authors()), std::nullopt, false,
                                              std::move(completion));
}

void BookFillInfoListPresenter::didSearch(const platform::Result<QList<Book>>& result) {
    auto view = m_view.lock();
    if (!view)
        return; // the list closed while the catalogue answered
    std::weak_ptr<BookFillInfoListPresenter> weak = weak_from_this();
    // The lists change only in this callback, which may run after the presenter or the screen has
    // gone, so both are looked up again instead of being captured.
    view->hideLoading([weak, result] {
        auto self = weak.lock();
        if (!self)
            return;
        // A failed request says that the catalogue cannot be reached; another failure leaves the list
        // empty, with its placeholder.
        if (auto shown = self->m_view.lock())
            CataloguePlaceholder::showOutcome(*shown, result);
        // On failure m_books is left untouched, and the reload shows the still empty shown list.
        if (!result) {
            self->reloadView();
            return;
        }
        self->m_books = *result;
        self->m_filteredBooks = *result;
        self->reloadView();
    });
}

void BookFillInfoListPresenter::reloadView() {
    if (auto view = m_view.lock())
        view->reloadBooks(m_filteredBooks, true, true, true, true, true, false);
}

void BookFillInfoListPresenter::search(const QString& text) {
    if (text.isEmpty()) {
        m_filteredBooks = m_books;
    } else {
        // Filtering starts from m_books, not from the previous matches, so shortening the text
        // brings editions back. The loop keeps the catalogue's order.
        const auto matches = m_filterService.filterSearch(text);
        m_filteredBooks.clear();
        for (const Book& book : m_books)
            if (matches(book))
                m_filteredBooks.append(book);
    }
    reloadView();
}

void BookFillInfoListPresenter::cancelSearch() {
    m_filteredBooks = m_books;
    reloadView();
}

void BookFillInfoListPresenter::didSelect(const Book& book) {
    auto view = m_view.lock();
    if (!view)
        return;
    std::weak_ptr<BookFillInfoListPresenter> weak = weak_from_this();
    // Each answer takes effect on a later turn of the main queue, after the alert has gone.
    const auto answer = [weak, book](Choice choice) {
        return [weak, book, choice] {
            if (auto self = weak.lock())
                onMain(self, [book, choice](BookFillInfoListPresenter& presenter) {
                    presenter.apply(choice, book);
                });
        };
    };
    view->showAlert(
        Localized::string(QStringLiteral("MergeOrOverwriteTitle")),
        Localized::string(QStringLiteral("MergeOrOverwriteMessage")),
        {platform::AlertAction::make(Localized::string(QStringLiteral("Overwrite")),
                                     platform::AlertAction::Style::defaultStyle, answer(Choice::overwrite)),
         platform::AlertAction::make(Localized::string(QStringLiteral("Merge")),
                                     platform::AlertAction::Style::defaultStyle, answer(Choice::merge))},
        platform::AlertStyle::alert);
}

void BookFillInfoListPresenter::apply(Choice choice, const Book& edition) {
    if (choice == Choice::overwrite)
        m_bookToSearchFor.overwriteInfo(edition);
    else
        m_bookToSearchFor.mergeInfo(edition);
    // The form receives the book before the list is dismissed. If the delegate is gone, the list
    // closes all the same.
    if (auto target = delegate.lock())
        target->didFillBook(m_bookToSearchFor);
    m_insertCoordinator->dismissPresented();
}

void BookFillInfoListPresenter::dismissDidTap() {
    m_insertCoordinator->dismissPresented();
}

} // namespace shelvara
