#pragma once
// The logic of the quote editor: it keeps the quote as it was opened and an edited copy (text and book),
// shows Save while the copy differs and Close otherwise, allows saving only a quote that belongs to a book,
// trims the text when saving and hands save and delete to the flow. It writes nothing itself: whoever
// opened the flow decides what a saved or deleted quote means.
//
// It is also the receiver of the book picker's choice and of the text that text recognition keeps.

#include "app/quotes/InsertBubblePresenterProtocol.h"
#include "app/quotes/InsertBubbleViewProtocol.h"
#include "app/quotes/InsertQuoteBookListSelectPresenterDelegate.h"
#include "app/quotes/InsertQuotePresenterDelegate.h"
#include "app/quotes/Quoting.h"
#include "kit/model/Quote.h"
#include "kit/persistence/LocalBookRepository.h"
#include "kit/services/FeedbackService.h"

#include <memory>

namespace shelvara {

class InsertQuotePresenter : public InsertBubblePresenterProtocol,
                             public InsertQuoteBookListSelectPresenterDelegate,
                             public ImageRecognizingCoordinatorDelegate,
                             public std::enable_shared_from_this<InsertQuotePresenter> {
public:
    // The flow is held weakly: it owns the editor screen, which owns this presenter.
    InsertQuotePresenter(Quote quote, std::shared_ptr<LocalBookRepository> localBookRepository,
                         std::shared_ptr<FeedbackService> feedbackService,
                         std::weak_ptr<Quoting> quoteCoordinator);

    void setDelegate(std::weak_ptr<InsertQuotePresenterDelegate> delegate) {
        m_delegate = std::move(delegate);
    }

    const Quote& quote() const { return m_quote; }
    const Quote& newQuote() const { return m_newQuote; }
    // The edited copy differs from the quote as it was opened.
    bool isChanged() const { return !(m_newQuote == m_quote); }
    // An unchanged quote can always be closed; a changed one is saved only with a book.
    bool isSaveEnabled() const { return !isChanged() || m_newQuote.associatedBook().has_value(); }

    // InsertBubblePresenterProtocol
    void attach(const std::shared_ptr<InsertBubbleViewProtocol>& view) override;
    void detachView() override;
    void textDidChange(const QString& text) override;
    void save() override;
    void deleteQuote() override;
    void share() override;
    void recognizeText() override;
    void selectBook() override;

    // InsertQuoteBookListSelectPresenterDelegate
    void didSelect(const Book& book) override;
    // ImageRecognizingCoordinatorDelegate: the text that text recognition kept (already trimmed) replaces
    // the whole text.
    void didRecognizeText(const QString& text) override;

private:
    void refreshButtons();

    std::weak_ptr<InsertBubbleViewProtocol> m_view;
    std::shared_ptr<LocalBookRepository> m_localBookRepository;
    std::shared_ptr<FeedbackService> m_feedbackService;
    std::shared_ptr<Quoting> m_quoteCoordinator;
    const Quote m_quote;
    Quote m_newQuote;
    std::weak_ptr<InsertQuotePresenterDelegate> m_delegate;
    // A save is on its way to whoever stores the quote.
    bool m_saving = false;
};

} // namespace shelvara
