/*
 * Turns the service's flat list of quotes into titled sections and turns what the user does in the
 * list and the editor into service writes. A load replaces m_allQuotes, m_filteredQuotes is
 * derived from it and the current search, and the view is handed the filtered copy. Writes leave
 * these lists alone and take their result notice and saving state from feedbackCompletion. Between
 * opening the editor and its save or delete, m_openedQuote holds what storedQuote must find again,
 * so those methods read it before they reset it.
 */
#include "app/quotes/QuoteListPresenter.h"

#include "app/quotes/WeakQuoteListing.h"
#include "app/shell/books/BookActionText.h"
#include "app/shell/flow/NotSaved.h"
#include "app/shell/flow/OnMain.h"
#include "kit/model/Icons.h"
#include "kit/model/NaturalOrder.h"
#include "platform/core/Localized.h"
#include "platform/core/Uuid.h"

#include <QDebug>
#include <QHash>

namespace shelvara {

namespace {

// A quote's place among the stored texts of its book: the book, the text and which of its equal texts.
struct QuoteKey {
    QString bookId;
    QString text;
    // Counts from 0 within one book, so two quotes with the same text still have different keys.
    int occurrence = 0;
    bool operator==(const QuoteKey& other) const = default;
};

// Covers the same three fields as operator==, as QHash needs: keys that compare equal must hash
// alike.
size_t qHash(const QuoteKey& key, size_t seed = 0) {
    return qHashMulti(seed, key.bookId, key.text, key.occurrence);
}

// Calls the visitor with each quote of the sections and its key.
template <class Visit> void forEachKeyed(QList<QuoteSectionViewModel>& sections, Visit visit) {
    for (QuoteSectionViewModel& section : sections) {
        // Starts anew for each book. The subscript creates a missing count as 0 and the postfix
        // step hands out the value before the increase, so the texts A, B, A get the occurrences
        // 0, 0, 1. The key holds its own copy of the text, so the visitor may replace the quote.
        QHash<QString, int> seen;
        for (Quote& quote : section.items)
            visit(quote, QuoteKey{section.section.id, quote.text(), seen[quote.text()]++});
    }
}

} // namespace

QuoteListPresenter::QuoteListPresenter(std::shared_ptr<BookServiceProtocol> bookService,
                                       std::shared_ptr<FeedbackService> feedbackService,
                                       std::weak_ptr<QuoteListing> coordinator,
                                       platform::NotificationCenter& notificationCenter)
    : m_bookService(std::move(bookService)), m_feedbackService(std::move(feedbackService)),
      m_coordinator(std::make_shared<WeakQuoteListing>(std::move(coordinator))) {
    // weak_from_this() is still empty inside a constructor, so the callback captures the bare
    // pointer.
    m_storeChanges.follow(notificationCenter, *this, m_view, [this] { fetchQuotes(); });
}

QuoteListPresenter::~QuoteListPresenter() = default;

// Sections ------------------------------------------------------------------------------------------------

QString QuoteListPresenter::sectionTitle(const Book& book) {
    QString title = book.title.value_or(QString());
    if (const std::optional<QString> authors = book.authors())
        title += QStringLiteral(" - ") + *authors;
    return title;
}

QList<QuoteSectionViewModel> QuoteListPresenter::sections(const QList<Quote>& quotes) {
    QList<QuoteSectionViewModel> result;
    // Maps a book's identifier to the index of its section in the result. Quotes of the books a,
    // b, a give section a with two quotes and section b with one.
    QHash<QString, qsizetype> sectionOfBook;
    for (const Quote& quote : quotes) {
        if (!quote.associatedBook())
            continue;
        const Book& book = *quote.associatedBook();
        const auto found = sectionOfBook.constFind(book.id);
        if (found != sectionOfBook.constEnd()) {
            result[*found].items.append(quote);
            continue;
        }
        sectionOfBook.insert(book.id, result.size());
        result.append(QuoteSectionViewModel{QuoteSection{book.id, sectionTitle(book)}, {quote}});
    }
    // Sorting waits until the loop is over, because it moves sections away from the indices kept
    // in sectionOfBook.
    NaturalOrder::sort(result, [](const QuoteSectionViewModel& model) { return model.section.title; });
    return result;
}

QList<QuoteSectionViewModel> QuoteListPresenter::filtered(const QList<QuoteSectionViewModel>& sections,
                                                          const std::optional<QString>& search) {
    // An empty search text counts as no search, so clearing the field brings back the whole list.
    if (!search || search->isEmpty())
        return sections;
    const QString lowered = search->toLower();
    QList<QuoteSectionViewModel> result;
    for (const QuoteSectionViewModel& section : sections) {
        QuoteSectionViewModel kept{section.section, {}};
        for (const Quote& quote : section.items)
            if (quote.text().toLower().contains(lowered))
                kept.items.append(quote);
        // A book without a matching quote loses its section too, so no header stands over nothing.
        // The title itself is not searched.
        if (!kept.items.isEmpty())
            result.append(std::move(kept));
    }
    return result;
}

// Screen ----------------------------------------------------------------------------------------------------

void QuoteListPresenter::attach(const std::shared_ptr<QuoteListViewProtocol>& view) {
    m_view = view;
    if (view)
        view->setPlaceholder(Icons::image(QStringLiteral("add"), QSize(160, 160)),
                             platform::Localized::string(QStringLiteral("AddQuotesPlaceholder")));
    fetchQuotes();
}

void QuoteListPresenter::detachView() {
    m_view.reset();
}

void QuoteListPresenter::fetchQuotes() {
    // Held weakly so that a load under way does not keep the presenter alive after its screen has
    // gone.
    std::weak_ptr<QuoteListPresenter> weak = weak_from_this();
    m_bookService->allQuotes([weak](platform::Result<QList<Quote>> result) {
        // A failed load leaves the list as it is.
        if (!result) {
            qWarning().noquote() << "Shelvara: the quotes could not be loaded:"
                                 << result.error().description();
            return;
        }
        // The capture groups and sorts the quotes right where the answer arrives; sections() is
        // static and touches no presenter state. Merging with the present lists waits for the main
        // queue, and the lambda is mutable because it changes the loaded sections and then moves
        // them out.
        onMain(weak, [loaded = sections(*result)](QuoteListPresenter& self) mutable {
            // A quote still stored where it was keeps its identifier, so that a reload does not make every
            // quote on screen a new one.
            QHash<QuoteKey, QString> previous;
            forEachKeyed(self.m_allQuotes,
                         [&](Quote& quote, const QuoteKey& key) { previous.insert(key, quote.id()); });
            forEachKeyed(loaded, [&](Quote& quote, const QuoteKey& key) {
                // With the old texts A, A, B under the identifiers 1, 2, 3 and a new load of A, B,
                // the quotes get 1 and 3 again. Equal texts are matched by their order alone. A
                // quote with no match keeps the identifier it was loaded with.
                if (const auto found = previous.constFind(key); found != previous.constEnd())
                    quote = Quote(*found, quote.text(), quote.associatedBook());
            });
            self.m_allQuotes = std::move(loaded);
            // Applies the search in force again, so a reload does not widen a narrowed list.
            self.m_filteredQuotes = filtered(self.m_allQuotes, self.m_search);
            if (auto view = self.m_view.lock())
                view->reloadQuotes(self.m_filteredQuotes);
        });
    });
}

void QuoteListPresenter::viewDidAppear() {
    m_storeChanges.reloadIfPending();
}

void QuoteListPresenter::search(const QString& text) {
    const QString lowered = text.toLower();
    // Compared in lower case, as the filter does, so going from "Sea" to "sea" does not reload the
    // list.
    if (m_search && *m_search == lowered)
        return;
    m_search = lowered;
    m_filteredQuotes = filtered(m_allQuotes, m_search);
    showFiltered();
}

void QuoteListPresenter::cancelSearch() {
    m_search.reset();
    m_filteredQuotes = m_allQuotes;
    showFiltered();
}

void QuoteListPresenter::showFiltered() {
    if (auto view = m_view.lock())
        view->reloadQuotes(m_filteredQuotes);
}

// Editor ----------------------------------------------------------------------------------------------------

void QuoteListPresenter::didSelect(const Quote& quote) {
    // This copy is what a later save or delete replaces. When the identifier is no longer known,
    // the quote handed over by the screen is remembered instead.
    m_openedQuote = storedQuote(quote.id());
    if (!m_openedQuote)
        m_openedQuote = quote;
    m_coordinator->showQuote(quote, shared_from_this());
}

void QuoteListPresenter::addQuote() {
    // Without a remembered quote, and with the fresh identifier the flow gives a new one,
    // storedQuote finds nothing and saveQuote takes the adding branch.
    m_openedQuote.reset();
    m_coordinator->showQuote(std::nullopt, shared_from_this());
}

std::optional<Quote> QuoteListPresenter::storedQuote(const QString& id) const {
    if (m_openedQuote && m_openedQuote->id() == id)
        return m_openedQuote;
    for (const QuoteSectionViewModel& section : m_allQuotes)
        for (const Quote& quote : section.items)
            if (quote.id() == id)
                return quote;
    return std::nullopt;
}

QString QuoteListPresenter::quoteNotSaved(const Book& book) {
    return notSavedText(
        platform::Localized::format(QStringLiteral("QuoteOfBook"), {BookActionText::name(book)}));
}

QString QuoteListPresenter::quoteNotDeleted(const Book& book) {
    return platform::Localized::format(QStringLiteral("QuoteNotDeleted"), {BookActionText::name(book)});
}

void QuoteListPresenter::didSaveQuote(const Quote& quote) {
    saveQuote(quote, {});
}

void QuoteListPresenter::saveQuote(const Quote& quote, std::function<void(bool saved)> done) {
    // A quote without a book cannot be stored. Returning before the reset below keeps the opened
    // quote remembered, so the user can choose a book and save again.
    if (!quote.associatedBook()) {
        if (done)
            done(false);
        return;
    }
    // Must come before the reset, since storedQuote may answer from m_openedQuote.
    const std::optional<Quote> stored = storedQuote(quote.id());
    m_openedQuote.reset();
    Quote saved = quote;
    saved.setText(quote.text().trimmed());
    // Nothing left of the text: the quote goes, and nothing empty is stored.
    if (saved.text().isEmpty()) {
        // Deletes from the book the quote is stored in, even if another was chosen in the editor.
        // If nothing was stored there is nothing to write, which is reported as success.
        if (stored && stored->associatedBook())
            m_bookService->deleteQuote(
                *stored, *stored->associatedBook(),
                feedbackCompletion(quoteNotDeleted(*stored->associatedBook()), std::move(done)));
        else if (done)
            done(true);
        return;
    }
    const Book& book = *saved.associatedBook();
    // An unknown quote is added, one that stays in its book is updated in place, and one whose
    // book changed is moved. A quote stored in book a and saved with book b is thus added to b and
    // then deleted from a.
    if (!stored || !stored->associatedBook())
        m_bookService->add(saved, book, feedbackCompletion(quoteNotSaved(book), std::move(done)));
    else if (stored->associatedBook()->id == book.id)
        m_bookService->update(*stored, saved, book, feedbackCompletion(quoteNotSaved(book), std::move(done)));
    else
        moveStored(*stored, *stored->associatedBook(), saved, book, std::move(done));
}

void QuoteListPresenter::didDeleteQuote(const Quote& quote) {
    const std::optional<Quote> stored = storedQuote(quote.id());
    m_openedQuote.reset();
    // Deletes the stored version and not the one handed in, whose text or book may differ after
    // editing.
    if (stored && stored->associatedBook())
        m_bookService->deleteQuote(*stored, *stored->associatedBook(),
                                   feedbackCompletion(quoteNotDeleted(*stored->associatedBook())));
}

// Writes ----------------------------------------------------------------------------------------------------

void QuoteListPresenter::deleteQuote(const Quote& quote) {
    const std::optional<Quote> stored = storedQuote(quote.id());
    if (stored && stored->associatedBook())
        m_bookService->deleteQuote(*stored, *stored->associatedBook(),
                                   feedbackCompletion(quoteNotDeleted(*stored->associatedBook())));
}

void QuoteListPresenter::addQuote(const QString& text, const Book& to) {
    const QString trimmed = text.trimmed();
    // The limit applies to the trimmed text: 10000 characters are added, 10001 are dropped without
    // a notice.
    if (trimmed.isEmpty() || trimmed.size() > maximumDroppedTextLength)
        return;
    m_bookService->add(Quote(platform::makeUuidString(), trimmed, to), to,
                       feedbackCompletion(quoteNotSaved(to)));
}

void QuoteListPresenter::move(const Quote& quote, const Book& from, const Book& to) {
    // The quote as the list holds it now; a drag that outlived a reload carries what the user saw.
    std::optional<Quote> stored = storedQuote(quote.id());
    // Rebuilding the quote with the book the drag started from makes the delete step look for the
    // text the user picked up, in the place it was picked up from.
    if (!stored || !stored->associatedBook() || stored->associatedBook()->id != from.id)
        stored = Quote(quote.id(), quote.text(), from);
    // The moved quote still carries its old book; the target travels separately as the last
    // argument.
    moveStored(*stored, from, *stored, to);
}

void QuoteListPresenter::moveStored(const Quote& stored, const Book& from, const Quote& moved, const Book& to,
                                    std::function<void(bool saved)> saved) {
    // The second step needs only the service: a move under way is finished even if the screen goes.
    auto service = m_bookService;
    // One completion serves both steps. It runs once, either when the first step fails or with the
    // answer of the second, so the saving state begun for it lasts over the whole move.
    auto done =
        feedbackCompletion(from.id == to.id ? quoteNotSaved(to)
                                            : platform::Localized::format(QStringLiteral("QuoteNotMoved"),
                                                                          {BookActionText::name(to)}),
                           std::move(saved));
    auto then = [done](std::function<void()> next) {
        return [done, next = std::move(next)](platform::Result<bool> result) {
            if (!result) {
                done(result);
                return;
            }
            // Starts the second step from the main queue and not from inside the service's answer.
            // The step holds copies of the service, the quote and the book, so it needs neither
            // this call nor the presenter.
            platform::DispatchQueue::main().async(next);
        };
    };
    if (from.id == to.id) {
        service->deleteQuote(stored, from,
                             then([service, moved, to, done] { service->add(moved, to, done); }));
        return;
    }
    // If the delete fails after the add, the quote stands in both books and the notice says that
    // it was not moved.
    service->add(moved, to,
                 then([service, stored, from, done] { service->deleteQuote(stored, from, done); }));
}

// Making the completion already begins the saving state, so make one only when handing it to a
// write: one that is never called would leave that state open.
BookServiceProtocol::Completion<bool>
QuoteListPresenter::feedbackCompletion(const QString& notDone, std::function<void(bool saved)> then) {
    // The store may wait for another program's write: the list takes no edit until the write has ended.
    m_saving.begin(m_view.lock());
    return [weak = weak_from_this(), feedback = m_feedbackService, notDone,
            then](platform::Result<bool> result) {
        auto tell = [feedback, result, notDone, then] {
            if (feedback)
                feedback->feedback(toldAsNotSaved(result, notDone));
            // Reports true only for a result that holds true; an error and a held false both count
            // as not written.
            if (then)
                then(result.has_value() && *result);
        };
        // The first callable ends the saving state before it tells, so the callback meets a list
        // that takes edits again. The bare tell needs no presenter, which is why it captures the
        // feedback service itself.
        onMain(
            weak,
            [tell](QuoteListPresenter& self) {
                self.m_saving.end(self.m_view.lock());
                tell();
            },
            tell);
    };
}

} // namespace shelvara
