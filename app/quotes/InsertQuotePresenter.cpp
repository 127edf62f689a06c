#include "app/quotes/InsertQuotePresenter.h"

#include "app/quotes/WeakQuoting.h"
#include "app/shell/books/BookCellProtocol.h"
#include "platform/core/Localized.h"

namespace shelvara {

InsertQuotePresenter::InsertQuotePresenter(Quote quote,
                                           std::shared_ptr<LocalBookRepository> localBookRepository,
                                           std::shared_ptr<FeedbackService> feedbackService,
                                           std::weak_ptr<Quoting> quoteCoordinator)
    : m_localBookRepository(std::move(localBookRepository)), m_feedbackService(std::move(feedbackService)),
      m_quoteCoordinator(std::make_shared<WeakQuoting>(std::move(quoteCoordinator))), m_quote(quote),
      m_newQuote(std::move(quote)) {}

void InsertQuotePresenter::attach(const std::shared_ptr<InsertBubbleViewProtocol>& view) {
    m_view = view;
    if (view) {
        view->setText(m_quote.text());
        // A card on the screen's grouped background.
        view->setBubbleColor(BookCellProtocol::secondaryGroupedBackground());
        view->showLeftTitle(platform::Localized::string(QStringLiteral("Quote")));
        view->showBook(m_quote.associatedBook());
    }
    refreshButtons();
}

void InsertQuotePresenter::detachView() {
    m_view.reset();
}

void InsertQuotePresenter::refreshButtons() {
    if (auto view = m_view.lock())
        view->updateSaveButton(isChanged(), isSaveEnabled());
}

void InsertQuotePresenter::textDidChange(const QString& text) {
    m_newQuote.setText(text);
    refreshButtons();
}

void InsertQuotePresenter::didSelect(const Book& book) {
    m_newQuote.setAssociatedBook(book);
    if (auto view = m_view.lock())
        view->showBook(book);
    refreshButtons();
}

void InsertQuotePresenter::didRecognizeText(const QString& text) {
    m_newQuote.setText(text);
    if (auto view = m_view.lock())
        view->setText(text);
    refreshButtons();
}

void InsertQuotePresenter::save() {
    if (m_saving)
        return; // the editor closes when the save has ended, or stays with the text when it failed
    if (!isChanged()) {
        m_quoteCoordinator->didFinish();
        return;
    }
    // The button is disabled then; a key or a stale click must not report a quote without a book.
    if (!isSaveEnabled())
        return;
    m_newQuote.setText(m_newQuote.text().trimmed());
    auto delegate = m_delegate.lock();
    if (!delegate) {
        m_quoteCoordinator->didFinish();
        return;
    }
    // Whoever stores the quote may wait for another program's write: the editor takes no edit meanwhile,
    // and stays open with the text when it could not be stored (the one who stores it told why).
    m_saving = true;
    if (auto view = m_view.lock())
        view->setSaving(true);
    delegate->save(m_newQuote, [weak = weak_from_this()](bool saved) {
        auto self = weak.lock();
        if (!self)
            return;
        self->m_saving = false;
        if (auto view = self->m_view.lock())
            view->setSaving(false);
        if (!saved)
            return;
        if (self->m_feedbackService)
            self->m_feedbackService->feedback(true);
        self->m_quoteCoordinator->didFinish();
    });
}

void InsertQuotePresenter::deleteQuote() {
    if (auto delegate = m_delegate.lock())
        delegate->didDelete(m_newQuote);
    m_quoteCoordinator->didFinish();
}

void InsertQuotePresenter::share() {
    m_quoteCoordinator->showShare(m_newQuote);
}

void InsertQuotePresenter::recognizeText() {
    m_quoteCoordinator->showTextRecognition(shared_from_this());
}

void InsertQuotePresenter::selectBook() {
    m_quoteCoordinator->showBookSelection(shared_from_this());
}

} // namespace shelvara
