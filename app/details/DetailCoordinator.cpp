/*
 * Runs the details flow of one book from its first screen to its end. start() builds the screen
 * and its presenter and makes this object the delegate of the navigation controller; the presenter
 * then calls back through Detailing to open further flows, each started as a presented child. The
 * flow ends in finish(), called from outside or from navigationControllerDidShow() once the
 * details screen has left the stack. The object must be owned by a shared_ptr before start(),
 * because it hands out shared pointers to itself.
 */
#include "app/details/DetailCoordinator.h"

#include "app/details/DetailsViewController.h"
#include "app/details/NewBookDetailsPresenter.h"
#include "app/details/WeakDetailing.h"
#include "app/shell/flow/ScreenProviders.h"
#include "app/shell/flow/Storyboarded.h"
#include "app/shell/startup/RepositoryFactory.h"
#include "app/shell/window/MainNavigationController.h"
#include "kit/persistence/LocalBookRepository.h"
#include "kit/services/FeedbackService.h"
#include "platform/core/Uuid.h"
#include "platform/dispatch/DispatchQueue.h"

#include <QDebug>
#include <QDesktopServices>

namespace shelvara {

DetailCoordinator::DetailCoordinator(std::shared_ptr<platform::NavigationController> navigationController,
                                     std::shared_ptr<RepositoryFactory> repositoryFactory, Book book,
                                     bool showDismiss)
    : BaseCoordinator(std::move(navigationController)), m_repositoryFactory(std::move(repositoryFactory)),
      m_book(std::move(book)), m_showDismiss(showDismiss),
      m_urlOpener([](const QUrl& url) { return QDesktopServices::openUrl(url); }) {}

void DetailCoordinator::start() {
    auto navigation = navigationController();
    // A second start() does nothing while the first screen is alive; m_screen is weak and expires
    // with it.
    if (!navigation || !m_screen.expired())
        return;
    // The user closing the sheet ends the flow (Coordinator::presentationDidDismiss).
    navigation->setPresentationDelegate(
        std::static_pointer_cast<platform::PresentationDelegate>(shared_from_this()));
    navigation->setPreferredContentSize(QSize(sheetWidth, sheetHeight));
    auto screen = Storyboarded<DetailsViewController>::instantiate(AppStoryboard::details);
    // Detailing is a separate base class beside the coordinator one, so reaching it from
    // shared_from_this() takes a dynamic cast.
    auto self = std::dynamic_pointer_cast<Detailing>(shared_from_this());
    screen->presenter = std::make_shared<NewBookDetailsPresenter>(
        m_book, m_showDismiss, m_repositoryFactory->bookService(), m_repositoryFactory->reviewService(),
        m_repositoryFactory->feedbackService(), std::make_shared<WeakDetailing>(self));
    m_screen = screen;
    navigation->pushViewController(screen, false);
    navigation->setDelegate(
        std::static_pointer_cast<platform::NavigationControllerDelegate>(shared_from_this()));
}

void DetailCoordinator::edit(const Book& book, const std::shared_ptr<NewBookDetailsPresenter>& delegate) {
    // The form over the details; the saved book comes back to the details presenter. The book is in the
    // store unless the details show a catalogue's book not added yet.
    const bool stored = delegate && delegate->book().state != BookState::none;
    if (auto form = ScreenProviders::installed().bookForm(
            m_repositoryFactory, book, stored,
            std::static_pointer_cast<InsertCoordinatorDelegate>(delegate))) {
        // Held weakly, so isEditing() turns false by itself when the form's flow is released. It
        // is set before the form starts, so it already answers true during the start.
        m_form = form;
        startPresentedChild(form);
    }
}

void DetailCoordinator::showTags(const QList<Tag>& selectedTags,
                                 const std::shared_ptr<TaggingCoordinatorDelegate>& delegate) {
    // A provider may return no picker; the request then has no effect. The other flows opened
    // through ScreenProviders are guarded the same way.
    if (auto picker = ScreenProviders::installed().tagPicker(m_repositoryFactory, selectedTags, delegate))
        startPresentedChild(picker);
}

void DetailCoordinator::showSeries(const std::optional<Series>& selectedSeries,
                                   const std::shared_ptr<SeriesAddingCoordinatorDelegate>& delegate) {
    if (auto picker =
            ScreenProviders::installed().seriesPicker(m_repositoryFactory, selectedSeries, delegate))
        startPresentedChild(picker);
}

void DetailCoordinator::showQuote(const std::optional<Quote>& quote,
                                  const std::shared_ptr<QuoteCoordinatorDelegate>& delegate) {
    // A new quote belongs to the book as this flow received it.
    if (auto editor = ScreenProviders::installed().quoteEditor(m_repositoryFactory, quote, m_book, delegate))
        startPresentedChild(editor);
}

void DetailCoordinator::lend(const std::shared_ptr<SelectContactPresenterDelegate>& delegate) {
    // The contact picker closes itself once a contact was chosen (or when the reader closes it).
    if (auto picker = ScreenProviders::installed().contactPicker(m_repositoryFactory, delegate))
        startPresentedChild(picker);
}

void DetailCoordinator::showBook(const Book& book) {
    // The series strip's books carry only what their covers show: the details open on the book as stored
    // now, read whole by its id. A book the store does not hold opens as it was given.
    std::weak_ptr<Coordinator> weak = weak_from_this();
    auto feedback = m_repositoryFactory->feedbackService();
    m_repositoryFactory->localBookRepository()->fetch(
        BookListRequest(BookListRequest::Books::withIds({book.id})).page(1),
        [weak, feedback, book](platform::Result<QList<Book>> stored) {
            // Opening a sheet is interface work, so the answer is handed to the main queue first,
            // and the weak pointer is locked there.
            platform::DispatchQueue::main().async([weak, feedback, book, stored = std::move(stored)] {
                auto self = std::dynamic_pointer_cast<DetailCoordinator>(weak.lock());
                if (!self)
                    return;
                // A failed read is reported and opens nothing, unlike an empty result, which falls
                // back to the book as given.
                if (!stored) {
                    if (feedback)
                        feedback->feedback(platform::fail(stored.error()));
                    return;
                }
                self->showDetails(stored->isEmpty() ? book : stored->first());
            });
        });
}

void DetailCoordinator::showDetails(const Book& book) {
    // The new flow gets a navigation controller of its own, as it is a separate sheet, and can
    // open further books in the same way.
    auto child = std::make_shared<DetailCoordinator>(
        platform::ViewController::make<MainNavigationController>(), m_repositoryFactory, book, true);
    // Passes a replaced opener on, so that links in nested details go through it too.
    child->setUrlOpener(m_urlOpener);
    startPresentedChild(child);
}

bool DetailCoordinator::isOpenable(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    // A file or mailto address fails on its scheme, and an http address without a host fails on
    // the host test.
    return url.isValid() && !url.host().isEmpty() && (scheme == u"http" || scheme == u"https");
}

void DetailCoordinator::open(const QUrl& url) {
    // A catalogue answer can carry any address; only web pages are handed to the browser.
    if (!isOpenable(url)) {
        qWarning().noquote() << "Shelvara: not opening" << url.toDisplayString() << "(not a web address)";
        return;
    }
    // The opener is called inside the condition; the warning appears when it returns false. With
    // an empty opener nothing happens.
    if (m_urlOpener && !m_urlOpener(url))
        qWarning().noquote() << "Shelvara: the desktop could not open" << url.toDisplayString();
}

void DetailCoordinator::dismissLastPresented() {
    auto& stack = childViewControllerStack();
    if (stack.empty())
        return;
    // The child is copied out and taken off the stack before it is dismissed, so anything that
    // looks at the stack during the dismissal no longer finds it there.
    auto last = stack.back();
    stack.pop_back();
    if (last)
        last->dismissFromPresenter(true);
}

void DetailCoordinator::finish() {
    // The parent is asked to let go of this flow; the shared pointer passed along keeps the object
    // alive during the call. Without a parent nothing happens.
    if (auto parent = parentCoordinator())
        parent->childDidFinish(shared_from_this());
}

void DetailCoordinator::navigationControllerDidShow(platform::NavigationController& navigationController,
                                                    const platform::NavigationTransition& transition) {
    // A popped controller that the navigation still contains has not left, so it does not count.
    // Screens of other kinds leaving the stack do not end the flow either.
    bool detailsLeft = false;
    for (const auto& gone : transition.popped)
        if (gone && !navigationController.contains(gone.get()) &&
            std::dynamic_pointer_cast<DetailsViewController>(gone))
            detailsLeft = true;
    BaseCoordinator::navigationControllerDidShow(navigationController, transition);
    if (detailsLeft) {
        // The delegate is cleared before finishing, so this controller reports no later transition
        // to a flow that has already ended.
        navigationController.setDelegate({});
        finish();
    }
}

} // namespace shelvara
