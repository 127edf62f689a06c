#pragma once
// The quote editor flow: the editor at the root of its own sheet, the book picker and the quote card pushed
// over it, text recognition in a sheet over it. It hands the editor's save and delete to its delegate (the
// presenter of the screen that opened it) and ends through its parent's childDidFinish, after save, close
// or delete, or when the user closes the sheet (then nothing is reported and edits are dropped).
//
// The Quotes tab starts it as a sheet over its own flow:
//
//     QuoteCoordinator::open(*this, repositoryFactory, quote, book, delegate);
//
// with the quote to edit, or none and the book a new quote belongs to (none from the Quotes tab); the
// book details and the book form open it through ScreenProviders::quoteEditor.

#include "app/quotes/InsertQuotePresenterDelegate.h"
#include "app/quotes/Quoting.h"
#include "app/shell/flow/Coordinator.h"
#include "app/shell/flow/QuoteCoordinatorDelegate.h"
#include "kit/model/Quote.h"

#include <memory>
#include <optional>

namespace shelvara {

class InsertBubbleViewController;
class RepositoryFactory;

class QuoteCoordinator : public BaseCoordinator, public Quoting, public InsertQuotePresenterDelegate {
public:
    static constexpr int sheetWidth = 600;
    static constexpr int sheetHeight = 640;

    QuoteCoordinator(std::shared_ptr<platform::NavigationController> navigationController,
                     std::shared_ptr<RepositoryFactory> repositoryFactory, Quote quote);

    // The flow for the quote, or for a new quote (a fresh identifier, no text) of the book, not started.
    static std::shared_ptr<QuoteCoordinator> make(std::shared_ptr<RepositoryFactory> repositoryFactory,
                                                  const std::optional<Quote>& quote,
                                                  const std::optional<Book>& book,
                                                  std::weak_ptr<QuoteCoordinatorDelegate> delegate);
    // Opens the flow as a child of the opener, presented over the opener's navigation controller: for the
    // quote, or for a new quote (a fresh identifier, no text) of the book.
    static std::shared_ptr<QuoteCoordinator> open(Coordinator& opener,
                                                  std::shared_ptr<RepositoryFactory> repositoryFactory,
                                                  const std::optional<Quote>& quote,
                                                  const std::optional<Book>& book,
                                                  std::weak_ptr<QuoteCoordinatorDelegate> delegate);

    const Quote& quote() const { return m_quote; }
    std::shared_ptr<QuoteCoordinatorDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<QuoteCoordinatorDelegate> delegate) { m_delegate = std::move(delegate); }
    std::shared_ptr<InsertBubbleViewController> editor() const { return m_editor.lock(); }

    void start() override;

    // Quoting
    void showTextRecognition(const std::shared_ptr<ImageRecognizingCoordinatorDelegate>& delegate) override;
    void
    showBookSelection(const std::shared_ptr<InsertQuoteBookListSelectPresenterDelegate>& delegate) override;
    void showShare(const Quote& quote) override;
    void dismissBookSelection() override;
    void didFinish() override;

    // InsertQuotePresenterDelegate
    void didSave(const Quote& quote) override;
    void save(const Quote& quote, std::function<void(bool saved)> done) override;
    void didDelete(const Quote& quote) override;

private:
    std::shared_ptr<Quoting> weakRole();

    std::shared_ptr<RepositoryFactory> m_repositoryFactory;
    Quote m_quote;
    std::weak_ptr<QuoteCoordinatorDelegate> m_delegate;
    std::weak_ptr<InsertBubbleViewController> m_editor;
};

} // namespace shelvara
