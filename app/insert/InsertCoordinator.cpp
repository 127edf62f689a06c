/*
 * Runs the book form as a flow: start() builds the form with its presenter and pushes it, and the
 * presenter then calls back through Inserting to open sheets and to end the flow. Pickers, the
 * quote editor, text recognition and the cover editor come from the installed screen providers and
 * run as child coordinators. The catalogue list and the language list are built here and recorded
 * when presented, so that they can be dismissed or forgotten later. Saving, cancelling and closing
 * the form's own sheet lead to finish(), which hands the flow back to its parent.
 */
#include "app/insert/InsertCoordinator.h"

#include "app/insert/BookFillInfoListPresenter.h"
#include "app/insert/BookInsertPresenter.h"
#include "app/insert/BookInsertViewController.h"
#include "app/insert/SelectBookLanguagePresenter.h"
#include "app/shell/books/SearchableBookListCollectionViewController.h"
#include "app/shell/controls/SelectableListViewController.h"
#include "app/shell/flow/ScreenProviders.h"
#include "app/shell/flow/Storyboarded.h"
#include "app/shell/startup/RepositoryFactory.h"
#include "app/shell/window/MainNavigationController.h"

#include <algorithm>

namespace shelvara {

InsertCoordinator::InsertCoordinator(std::shared_ptr<platform::NavigationController> navigationController,
                                     std::shared_ptr<RepositoryFactory> repositoryFactory,
                                     std::optional<Book> bookToModify, bool bookIsStored)
    : BaseCoordinator(std::move(navigationController)), m_repositoryFactory(std::move(repositoryFactory)),
      m_bookToModify(std::move(bookToModify)), m_bookIsStored(bookIsStored) {}

// Needs the coordinator to be owned by a shared_ptr already, because it passes shared_from_this()
// on; that is why this work cannot be done in the constructor. Without a navigation controller
// nothing is set up.
void InsertCoordinator::start() {
    auto navigation = navigationController();
    if (!navigation)
        return;
    navigation->setPresentationDelegate(
        std::static_pointer_cast<platform::PresentationDelegate>(shared_from_this()));
    navigation->setDelegate(
        std::static_pointer_cast<platform::NavigationControllerDelegate>(shared_from_this()));
    auto screen = Storyboarded<BookInsertViewController>::instantiate(AppStoryboard::search);
    // The presenter is in place before the push, since the form needs it by the time its view
    // loads. Inserting is a base unrelated to the coordinator classes, hence the dynamic cast.
    screen->presenter = std::make_shared<BookInsertPresenter>(
        m_repositoryFactory->localBookRepository(), m_repositoryFactory->imageRepository(),
        m_repositoryFactory->feedbackService(), std::dynamic_pointer_cast<Inserting>(shared_from_this()),
        m_bookToModify, m_bookIsStored);
    // Held weakly, so rootScreen() returns null once the form is gone.
    m_screen = screen;
    navigation->pushViewController(screen, false);
}

// Pickers ---------------------------------------------------------------------------------------------------
// Each picker is a flow of its own over the form (selectable); it hands its choice to the form's presenter
// and then ends itself.

void InsertCoordinator::showAuthorAdding(const QList<Author>& selectedAuthors,
                                         const std::shared_ptr<AuthorAddingCoordinatorDelegate>& delegate) {
    // A provider may return no flow; the request then does nothing. The other pickers, the quote
    // editor and text recognition follow the same pattern.
    if (auto picker =
            ScreenProviders::installed().authorPicker(m_repositoryFactory, selectedAuthors, delegate))
        startPresentedChild(picker);
}

void InsertCoordinator::showCategoryAdding(const QList<Category>& selectedCategories,
                                           const std::shared_ptr<CategoryAddingCoordinatorDelegate>& delegate) {
    if (auto picker =
            ScreenProviders::installed().categoryPicker(m_repositoryFactory, selectedCategories, delegate))
        startPresentedChild(picker);
}

void InsertCoordinator::showTagging(const QList<Tag>& selectedTags,
                                    const std::shared_ptr<TaggingCoordinatorDelegate>& delegate) {
    if (auto picker = ScreenProviders::installed().tagPicker(m_repositoryFactory, selectedTags, delegate))
        startPresentedChild(picker);
}

void InsertCoordinator::showSeriesAdding(const std::optional<Series>& selectedSeries,
                                         const std::shared_ptr<SeriesAddingCoordinatorDelegate>& delegate) {
    if (auto picker =
            ScreenProviders::installed().seriesPicker(m_repositoryFactory, selectedSeries, delegate))
        startPresentedChild(picker);
}

void InsertCoordinator::showQuote(const std::optional<Quote>& quote,
                                  const std::shared_ptr<QuoteCoordinatorDelegate>& delegate) {
    // The form hands its new quotes with the book as edited so far; without a quote, the book to modify.
    if (auto editor =
            ScreenProviders::installed().quoteEditor(m_repositoryFactory, quote, m_bookToModify, delegate))
        startPresentedChild(editor);
}

// Capture ---------------------------------------------------------------------------------------------------
// Text recognition and the cover editor are flows of their own over the form; they hand their result to the
// form's presenter, which has the editor finished here, while text recognition ends itself.

void InsertCoordinator::showTextRecognition(const std::shared_ptr<ImageRecognizingCoordinatorDelegate>& delegate) {
    if (auto recognition = ScreenProviders::installed().textRecognition(m_repositoryFactory, delegate))
        startPresentedChild(recognition);
}

void InsertCoordinator::showImageEditing(const std::optional<QImage>& image,
                                         const std::shared_ptr<ImageEditingCoordinatorDelegate>& delegate) {
    auto editor = ScreenProviders::installed().coverEditor(image, delegate);
    if (!editor)
        return;
    // Remembered before the editor starts, so that finishImageEditing() can find it from then on.
    m_coverEditor = editor;
    startPresentedChild(editor);
}

// The weak pointer is not cleared when the editor ends by another way, so a live pointer alone
// does not prove that it still runs. Only an editor still among the children is reported as
// finished; a second call therefore does nothing.
void InsertCoordinator::finishImageEditing() {
    const auto editor = m_coverEditor.lock();
    const auto& children = childCoordinators();
    if (editor && std::find(children.begin(), children.end(), editor) != children.end())
        childDidFinish(editor);
}

// Catalogue completion and language ------------------------------------------------------------------------

void InsertCoordinator::showFillInfoList(const Book& book,
                                         const std::shared_ptr<BookFillInfoListPresenterDelegate>& delegate) {
    auto screen =
        Storyboarded<SearchableBookListCollectionViewController>::instantiate(AppStoryboard::search);
    auto presenter = std::make_shared<BookFillInfoListPresenter>(
        book, m_repositoryFactory->remoteBookRepository(), std::dynamic_pointer_cast<Inserting>(shared_from_this()));
    // The delegate and the presenter are both set before the screen is presented, so the list can
    // already report a choice when it appears.
    presenter->delegate = delegate;
    screen->presenter = presenter;
    // The list opens over the sheet recorded last, or over the form's own navigation controller
    // when none is recorded.
    const auto& stack = childViewControllerStack();
    presentRecordedInNavigation(stack.empty() ? navigationController() : stack.back(), screen, QSize(720, 640));
}

void InsertCoordinator::showLanguageSelection(const std::shared_ptr<SelectBookLanguagePresenterDelegate>& delegate) {
    auto screen = Storyboarded<SelectableListViewController>::instantiate(AppStoryboard::search);
    auto presenter =
        std::make_shared<SelectBookLanguagePresenter>(std::dynamic_pointer_cast<Inserting>(shared_from_this()));
    presenter->delegate = delegate;
    screen->presenter = presenter;
    // Wide enough for the search field in the bar.
    presentRecordedInNavigation(navigationController(), screen,
                                QSize(SelectableListViewController::searchableSheetWidth, 620));
}

// Closing ---------------------------------------------------------------------------------------------------

void InsertCoordinator::dismissPresented() {
    dismissLastRecorded();
}

// The delegate is told first, while the flow is still attached to its parent. A delegate that no
// longer exists is skipped, and the flow ends all the same.
void InsertCoordinator::didSave(const Book& book) {
    if (auto target = delegate.lock())
        target->didSaveBook(book);
    finish();
}

// Unlike didSave(), this does not call finish(): on true the ending is left to the delegate, and
// on false the flow is still running.
bool InsertCoordinator::didFindBookDeleted() {
    auto target = delegate.lock();
    if (!target)
        return false;
    target->didFindBookDeleted();
    return true;
}

// A flow without a parent has nobody to end it, so the call then has no effect.
void InsertCoordinator::finish() {
    if (auto parent = parentCoordinator())
        parent->childDidFinish(shared_from_this());
}

// Tells the sheets apart by the first screen of the dismissed navigation controller. One that
// starts with the catalogue list or the selectable list is a sheet over the form; whatever else
// arrives here, an empty navigation controller included, ends the whole flow. A further list sheet
// recorded by this flow has to be added to this test, or closing it would close the form too.
void InsertCoordinator::presentationDidDismiss(platform::ViewController& presented) {
    bool isList = false;
    if (auto* navigation = dynamic_cast<platform::NavigationController*>(&presented)) {
        const auto& screens = navigation->viewControllers();
        isList = !screens.empty() &&
                 (std::dynamic_pointer_cast<SearchableBookListCollectionViewController>(screens.front()) ||
                  std::dynamic_pointer_cast<SelectableListViewController>(screens.front()));
    }
    if (isList)
        forgetRecorded(presented); // already off screen: nothing is dismissed
    else
        finish();
}

} // namespace shelvara
