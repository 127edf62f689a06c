#include "app/insert/InsertCoordinator.h"

#include "app/insert/BookFillInfoListPresenter.h"
#include "app/insert/BookInsertPresenter.h"
#include "app/insert/BookInsertViewController.h"
#include "app/insert/SelectBookLanguagePresenter.h"
#include "app/insert/capture/ImageEditingCoordinator.h"
#include "app/insert/capture/ImageRecognizingCoordinator.h"
#include "app/quotes/QuoteCoordinator.h"
#include "app/shell/books/SearchableBookListCollectionViewController.h"
#include "app/shell/controls/SelectableListViewController.h"
#include "app/shell/flow/Storyboarded.h"
#include "app/shell/startup/RepositoryFactory.h"
#include "app/shell/window/MainNavigationController.h"
#include "app/taxonomy/AuthorAddingCoordinator.h"
#include "app/taxonomy/CategoryAddingCoordinator.h"
#include "app/taxonomy/SeriesAddingCoordinator.h"
#include "app/taxonomy/TaggingCoordinator.h"

namespace shelvara {

InsertCoordinator::InsertCoordinator(std::shared_ptr<platform::NavigationController> navigationController,
                                     std::shared_ptr<RepositoryFactory> repositoryFactory,
                                     std::optional<Book> bookToModify)
    : BaseCoordinator(std::move(navigationController)), m_repositoryFactory(std::move(repositoryFactory)),
      m_bookToModify(std::move(bookToModify)) {}

void InsertCoordinator::start() {
    auto navigation = navigationController();
    if (!navigation)
        return;
    navigation->setPresentationDelegate(
        std::static_pointer_cast<platform::PresentationDelegate>(shared_from_this()));
    navigation->setDelegate(
        std::static_pointer_cast<platform::NavigationControllerDelegate>(shared_from_this()));
    auto screen = Storyboarded<BookInsertViewController>::instantiate(AppStoryboard::search);
    screen->presenter = std::make_shared<BookInsertPresenter>(
        m_repositoryFactory->localBookRepository(), m_repositoryFactory->imageRepository(),
        m_repositoryFactory->feedbackService(), std::dynamic_pointer_cast<Inserting>(shared_from_this()),
        m_bookToModify);
    m_screen = screen;
    navigation->pushViewController(screen, false);
}

// Pickers ---------------------------------------------------------------------------------------------------
// Each picker is a flow of its own over the form (selectable); it hands its choice to the form's presenter
// and then ends itself.

void InsertCoordinator::showAuthorAdding(const QList<Author>& selectedAuthors,
                                         const std::shared_ptr<AuthorAddingCoordinatorDelegate>& delegate) {
    AuthorAddingCoordinator::startPicker(*this, m_repositoryFactory, selectedAuthors, delegate);
}

void InsertCoordinator::showCategoryAdding(const QList<Category>& selectedCategories,
                                           const std::shared_ptr<CategoryAddingCoordinatorDelegate>& delegate) {
    CategoryAddingCoordinator::startPicker(*this, m_repositoryFactory, selectedCategories, delegate);
}

void InsertCoordinator::showTagging(const QList<Tag>& selectedTags,
                                    const std::shared_ptr<TaggingCoordinatorDelegate>& delegate) {
    TaggingCoordinator::startPicker(*this, m_repositoryFactory, selectedTags, delegate);
}

void InsertCoordinator::showSeriesAdding(const std::optional<Series>& selectedSeries,
                                         const std::shared_ptr<SeriesAddingCoordinatorDelegate>& delegate) {
    SeriesAddingCoordinator::startPicker(*this, m_repositoryFactory, selectedSeries, delegate);
}

void InsertCoordinator::showQuote(const std::optional<Quote>& quote,
                                  const std::shared_ptr<QuoteCoordinatorDelegate>& delegate) {
    // The form hands its new quotes with the book as edited so far; without a quote, the book to modify.
    QuoteCoordinator::open(*this, m_repositoryFactory, quote, m_bookToModify, delegate);
}

// Capture ---------------------------------------------------------------------------------------------------
// Text recognition and the cover editor are flows of their own over the form; they hand their result to the
// form's presenter, which has the editor finished here, while text recognition ends itself.

void InsertCoordinator::showTextRecognition(const std::shared_ptr<ImageRecognizingCoordinatorDelegate>& delegate) {
    auto recognition = std::make_shared<ImageRecognizingCoordinator>(
        platform::ViewController::make<MainNavigationController>(), m_repositoryFactory);
    recognition->delegate = delegate;
    startPresentedChild(recognition);
}

void InsertCoordinator::showImageEditing(const std::optional<QImage>& image,
                                         const std::shared_ptr<ImageEditingCoordinatorDelegate>& delegate) {
    auto editor =
        std::make_shared<ImageEditingCoordinator>(image, platform::ViewController::make<MainNavigationController>());
    editor->delegate = delegate;
    startPresentedChild(editor);
}

void InsertCoordinator::finishImageEditing() {
    for (const auto& child : childCoordinators())
        if (std::dynamic_pointer_cast<ImageEditingCoordinator>(child)) {
            const auto editor = child;
            childDidFinish(editor);
            return;
        }
}

// Catalogue completion and language ------------------------------------------------------------------------

void InsertCoordinator::showFillInfoList(const Book& book,
                                         const std::shared_ptr<BookFillInfoListPresenterDelegate>& delegate) {
    auto screen =
        Storyboarded<SearchableBookListCollectionViewController>::instantiate(AppStoryboard::search);
    auto presenter = std::make_shared<BookFillInfoListPresenter>(
        book, m_repositoryFactory->remoteBookRepository(), std::dynamic_pointer_cast<Inserting>(shared_from_this()));
    presenter->delegate = delegate;
    screen->presenter = presenter;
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

void InsertCoordinator::didSave(const Book& book) {
    if (auto target = delegate.lock())
        target->didSaveBook(book);
    finish();
}

void InsertCoordinator::finish() {
    if (auto parent = parentCoordinator())
        parent->childDidFinish(shared_from_this());
}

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
