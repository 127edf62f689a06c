#pragma once
// The logic of the Quotes tab: every quote of the library, one section per book ("Title - Authors") in
// natural order of the titles, narrowed by a search on the quote texts; deleting a quote, adding a dropped
// text to a book, moving a quote to another book, and carrying out what the quote editor reports. Every
// write goes through the book service; the list never changes after its own writes but reloads when the
// store announces a change: at once while the screen is visible, else once when it appears again.
//
// Quotes are stored as the texts of their book, and their identifiers are made anew on every load. So the
// presenter remembers the quote it opened in the editor (its text and book) and replaces exactly that one on
// save, even after a reload made new identifiers; a quote it does not know (never saved) is never deleted.
//
// Service answers arrive on the store's queue; the presenter moves to the main queue before it touches its
// lists, the screen or the feedback service. Main thread only otherwise.

#include "app/quotes/QuoteListPresenterProtocol.h"
#include "app/quotes/QuoteListViewProtocol.h"
#include "app/quotes/QuoteListing.h"
#include "app/shell/flow/QuoteCoordinatorDelegate.h"
#include "app/shell/flow/SavingState.h"
#include "app/shell/flow/StoreChangeReload.h"
#include "kit/services/BookServiceProtocol.h"
#include "kit/services/FeedbackService.h"
#include "platform/core/NotificationCenter.h"

#include <QList>
#include <memory>
#include <optional>

namespace shelvara {

class QuoteListPresenter : public QuoteListPresenterProtocol,
                           public QuoteCoordinatorDelegate,
                           public std::enable_shared_from_this<QuoteListPresenter> {
public:
    // The coordinator is held weakly: the flow owns the screen, which owns this presenter.
    QuoteListPresenter(std::shared_ptr<BookServiceProtocol> bookService,
                       std::shared_ptr<FeedbackService> feedbackService,
                       std::weak_ptr<QuoteListing> coordinator,
                       platform::NotificationCenter& notificationCenter);
    ~QuoteListPresenter() override;

    // The sections of a list of quotes: one per book (quotes without a book left out), in the order the
    // quotes come, sorted by title in natural order.
    static QList<QuoteSectionViewModel> sections(const QList<Quote>& quotes);
    // "Title - Authors"; the bare title for a book without authors.
    static QString sectionTitle(const Book& book);
    // The sections whose quote texts contain the search text (any case); all of them without a search.
    static QList<QuoteSectionViewModel> filtered(const QList<QuoteSectionViewModel>& sections,
                                                 const std::optional<QString>& search);

    // State, for tests.
    const std::optional<QString>& currentSearch() const { return m_search; }
    const QList<QuoteSectionViewModel>& allQuotes() const { return m_allQuotes; }
    const QList<QuoteSectionViewModel>& filteredQuotes() const { return m_filteredQuotes; }
    bool toReload() const { return m_storeChanges.pending(); }

    // QuoteListPresenterProtocol
    void attach(const std::shared_ptr<QuoteListViewProtocol>& view) override;
    void detachView() override;
    void viewDidAppear() override;
    void didSelect(const Quote& quote) override;
    void addQuote() override;
    void deleteQuote(const Quote& quote) override;
    void search(const QString& text) override;
    void cancelSearch() override;
    void addQuote(const QString& text, const Book& to) override;
    void move(const Quote& quote, const Book& from, const Book& to) override;

    // QuoteCoordinatorDelegate
    void didSaveQuote(const Quote& quote) override;
    void saveQuote(const Quote& quote, std::function<void(bool saved)> done) override;
    void didDeleteQuote(const Quote& quote) override;

    // The store announced a change.

private:
    void fetchQuotes();
    void showFiltered();
    // The quote as stored: the one opened in the editor when the identifier is its, else the one of the
    // list with that identifier; none when the presenter does not know it.
    std::optional<Quote> storedQuote(const QString& id) const;
    // Adds to the target first and deletes from the source only once that worked, so that a failure never
    // loses the quote; within one book the quote is taken out and put back at the end.
    void moveStored(const Quote& stored, const Book& from, const Quote& moved, const Book& to,
                    std::function<void(bool saved)> saved = {});
    // Tells a failed write in the notice; `then` runs after, on the main queue, with whether it was written.
    // A failure's notice says what was not done (`notDone`).
    BookServiceProtocol::Completion<bool> feedbackCompletion(const QString& notDone,
                                                             std::function<void(bool saved)> then = {});
    static QString quoteNotSaved(const Book& book);
    static QString quoteNotDeleted(const Book& book);

    std::weak_ptr<QuoteListViewProtocol> m_view;
    SavingState m_saving;
    std::shared_ptr<BookServiceProtocol> m_bookService;
    std::shared_ptr<FeedbackService> m_feedbackService;
    std::shared_ptr<QuoteListing> m_coordinator;
    std::optional<QString> m_search;
    QList<QuoteSectionViewModel> m_allQuotes;
    QList<QuoteSectionViewModel> m_filteredQuotes;
    // The quote last opened in the editor, as it was stored then.
    std::optional<Quote> m_openedQuote;
    // Last, so that it goes first: no notice reaches a presenter being destroyed.
    StoreChangeReload m_storeChanges;
};

} // namespace shelvara
