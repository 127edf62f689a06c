/*
 * Runs the flow around one quote: an editor at the root of its own navigation stack, with a book
 * picker, a share screen and text recognition opened from it. The presenters call back through the
 * Quoting role to move between screens, while saved and deleted quotes pass from the editor's
 * presenter through this flow to its delegate. make or open builds the flow, start shows the
 * editor, and didFinish hands the flow back to its parent to end it.
 */
#include "app/quotes/QuoteCoordinator.h"

#include "app/quotes/InsertBubbleViewController.h"
#include "app/quotes/InsertQuoteBookListSelectPresenter.h"
#include "app/quotes/InsertQuotePresenter.h"
#include "app/quotes/ShareQuotePresenter.h"
#include "app/quotes/ShareQuoteViewController.h"
#include "app/shell/books/SelectableBookListViewController.h"
#include "app/shell/flow/ScreenProviders.h"
#include "app/shell/flow/Storyboarded.h"
#include "app/shell/startup/RepositoryFactory.h"
#include "app/shell/window/MainNavigationController.h"
#include "platform/core/Uuid.h"

namespace shelvara {

QuoteCoordinator::QuoteCoordinator(std::shared_ptr<platform::NavigationController> navigationController,
                                   std::shared_ptr<RepositoryFactory> repositoryFactory, Quote quote)
    : BaseCoordinator(std::move(navigationController)), m_repositoryFactory(std::move(repositoryFactory)),
      m_quote(std::move(quote)) {}

// An existing quote wins and the book is then ignored. Without a quote a new one is made with a
// fresh identifier, an empty text and the given book, if any.
std::shared_ptr<QuoteCoordinator> QuoteCoordinator::make(std::shared_ptr<RepositoryFactory> repositoryFactory,
                                                         const std::optional<Quote>& quote,
                                                         const std::optional<Book>& book,
                                                         std::weak_ptr<QuoteCoordinatorDelegate> delegate) {
    // The flow must be owned by a shared pointer, because start and weakRole call
    // shared_from_this.
    auto flow = std::make_shared<QuoteCoordinator>(
        platform::ViewController::make<MainNavigationController>(), std::move(repositoryFactory),
        quote.value_or(Quote(platform::makeUuidString(), QString(), book)));
    flow->setDelegate(std::move(delegate));
    return flow;
}

std::shared_ptr<QuoteCoordinator> QuoteCoordinator::open(Coordinator& opener,
                                                         std::shared_ptr<RepositoryFactory> repositoryFactory,
                                                         const std::optional<Quote>& quote,
                                                         const std::optional<Book>& book,
                                                         std::weak_ptr<QuoteCoordinatorDelegate> delegate) {
    auto flow = make(std::move(repositoryFactory), quote, book, std::move(delegate));
    opener.startPresentedChild(flow);
    return flow;
}

// Returns a strong pointer, but the presenters take it as a weak one. It must not be stored
// strongly in a screen or presenter, or the flow and its screens would keep each other alive.
std::shared_ptr<Quoting> QuoteCoordinator::weakRole() {
    return std::dynamic_pointer_cast<Quoting>(shared_from_this());
}

void QuoteCoordinator::start() {
    auto navigation = navigationController();
    // While the editor is alive a second start does nothing, so the stack does not get two
    // editors.
    if (!navigation || !m_editor.expired())
        return;
    // The user closing the sheet ends the flow (Coordinator::presentationDidDismiss); screens popped off the
    // stack are torn down (Coordinator::navigationControllerDidShow).
    navigation->setPresentationDelegate(
        std::static_pointer_cast<platform::PresentationDelegate>(shared_from_this()));
    navigation->setDelegate(
        std::static_pointer_cast<platform::NavigationControllerDelegate>(shared_from_this()));
    navigation->setPreferredContentSize(QSize(sheetWidth, sheetHeight));
    auto screen = Storyboarded<InsertBubbleViewController>::instantiate(AppStoryboard::edit);
    auto presenter =
        std::make_shared<InsertQuotePresenter>(m_quote, m_repositoryFactory->localBookRepository(),
                                               m_repositoryFactory->feedbackService(), weakRole());
    // Without this delegate the presenter's save would close the editor and report the quote to no
    // one.
    presenter->setDelegate(std::dynamic_pointer_cast<InsertQuotePresenterDelegate>(shared_from_this()));
    screen->presenter = presenter;
    m_editor = screen;
    navigation->pushViewController(screen, false);
}

void QuoteCoordinator::showTextRecognition(
    const std::shared_ptr<ImageRecognizingCoordinatorDelegate>& delegate) {
    // When the provider offers no text recognition, nothing opens. Otherwise the recognized text
    // goes to the delegate, here the editor's presenter, not to this flow.
    if (auto recognition = ScreenProviders::installed().textRecognition(m_repositoryFactory, delegate))
        startPresentedChild(recognition);
}

void QuoteCoordinator::showBookSelection(
    const std::shared_ptr<InsertQuoteBookListSelectPresenterDelegate>& delegate) {
    auto navigation = navigationController();
    if (!navigation)
        return;
    auto screen = Storyboarded<SelectableBookListViewController>::instantiate(AppStoryboard::search);
    // The picker gets two receivers: the chosen book goes straight to the editor's presenter,
    // while the request to close comes back to dismissBookSelection here.
    screen->presenter = std::make_shared<InsertQuoteBookListSelectPresenter>(
        m_repositoryFactory->localBookRepository(), m_repositoryFactory->filterService(),
        m_repositoryFactory->feedbackService(), weakRole(), delegate);
    navigation->pushViewController(screen, true);
}

// The editor passes its edited copy, so the share screen starts from the text and book as they
// stand, saved or not.
void QuoteCoordinator::showShare(const Quote& quote) {
    auto navigation = navigationController();
    if (!navigation)
        return;
    auto screen = Storyboarded<ShareQuoteViewController>::instantiate(AppStoryboard::quotes);
    screen->presenter = std::make_shared<ShareQuotePresenter>(weakRole(), quote);
    navigation->pushViewController(screen, true);
}

void QuoteCoordinator::dismissBookSelection() {
    auto navigation = navigationController();
    // Only the picker goes: the editor at the root stays whatever else asks.
    if (navigation &&
        std::dynamic_pointer_cast<SelectableBookListViewController>(navigation->topViewController()))
        navigation->popViewController(true);
}

// Reached when an unchanged quote is closed, after a successful save and after a delete. The flow
// passes itself so that the parent knows which child ended; without a parent nothing happens.
void QuoteCoordinator::didFinish() {
    if (auto parent = parentCoordinator())
        parent->childDidFinish(shared_from_this());
}

void QuoteCoordinator::didSave(const Quote& quote) {
    if (auto delegate = m_delegate.lock())
        delegate->didSaveQuote(quote);
}

// Whoever takes the quote must call done: until then the editor's presenter counts the save as
// under way and ignores further ones. False keeps the editor open with its text, true closes it.
// With no delegate left the answer is true at once, so the editor can still close.
void QuoteCoordinator::save(const Quote& quote, std::function<void(bool saved)> done) {
    if (auto delegate = m_delegate.lock())
        delegate->saveQuote(quote, std::move(done));
    else if (done)
        done(true);
}

// Unlike save there is no answer to wait for: the editor's presenter ends the flow right after
// this call.
void QuoteCoordinator::didDelete(const Quote& quote) {
    if (auto delegate = m_delegate.lock())
        delegate->didDeleteQuote(quote);
}

} // namespace shelvara
