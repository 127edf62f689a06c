#pragma once
// The flow of the book form: the form at the root of the flow's navigation controller, and every sheet the
// form opens over it (the pickers of authors, categories, tags, series and language, the quote editor, the
// cover editor, text recognition, the catalogue completion list). It keeps what it presented on
// childViewControllerStack so that each sheet can be closed again, tells its delegate about a saved book,
// and ends when the form is saved, cancelled or its sheet closed by the user. Opened from the lists' add
// entries for a new book and from the book details for the book shown there.

#include "app/insert/Inserting.h"
#include "app/shell/flow/Coordinator.h"
#include "app/shell/flow/ImageEditingCoordinatorDelegate.h"
#include "app/shell/flow/InsertCoordinatorDelegate.h"
#include "kit/model/Book.h"

#include <memory>
#include <optional>

namespace shelvara {

class BookInsertViewController;
class RepositoryFactory;

class InsertCoordinator : public BaseCoordinator, public Inserting {
public:
    // bookIsStored: whether the book to modify is in the store (not a catalogue's book on its way in).
    InsertCoordinator(std::shared_ptr<platform::NavigationController> navigationController,
                      std::shared_ptr<RepositoryFactory> repositoryFactory, std::optional<Book> bookToModify,
                      bool bookIsStored = true);

    // Told about a saved book; held weakly.
    std::weak_ptr<InsertCoordinatorDelegate> delegate;

    const std::optional<Book>& bookToModify() const { return m_bookToModify; }
    std::shared_ptr<BookInsertViewController> rootScreen() const { return m_screen.lock(); }

    void start() override;

    // Inserting
    void showAuthorAdding(const QList<Author>& selectedAuthors,
                          const std::shared_ptr<AuthorAddingCoordinatorDelegate>& delegate) override;
    void showCategoryAdding(const QList<Category>& selectedCategories,
                            const std::shared_ptr<CategoryAddingCoordinatorDelegate>& delegate) override;
    void showTagging(const QList<Tag>& selectedTags,
                     const std::shared_ptr<TaggingCoordinatorDelegate>& delegate) override;
    void showSeriesAdding(const std::optional<Series>& selectedSeries,
                          const std::shared_ptr<SeriesAddingCoordinatorDelegate>& delegate) override;
    void showQuote(const std::optional<Quote>& quote,
                   const std::shared_ptr<QuoteCoordinatorDelegate>& delegate) override;
    void showImageEditing(const std::optional<QImage>& image,
                          const std::shared_ptr<ImageEditingCoordinatorDelegate>& delegate) override;
    void showTextRecognition(const std::shared_ptr<ImageRecognizingCoordinatorDelegate>& delegate) override;
    void showFillInfoList(const Book& book,
                          const std::shared_ptr<BookFillInfoListPresenterDelegate>& delegate) override;
    void showLanguageSelection(const std::shared_ptr<SelectBookLanguagePresenterDelegate>& delegate) override;
    void finishImageEditing() override;
    void dismissPresented() override;
    void didSave(const Book& book) override;
    bool didFindBookDeleted() override;
    void finish() override;

    // A sheet the user closed: the catalogue list or the language picker leaves the stack; the form's own
    // sheet ends the flow without saving.
    void presentationDidDismiss(platform::ViewController& presented) override;

    // The largest side, in points, of a picture taken from a file or a drop before it becomes a cover.
    static constexpr double pictureSide = ImageEditingCoordinatorDelegate::pictureSide;

private:
    std::shared_ptr<RepositoryFactory> m_repositoryFactory;
    std::optional<Book> m_bookToModify;
    bool m_bookIsStored;
    std::weak_ptr<BookInsertViewController> m_screen;
    // The cover editor while it runs: the form's presenter has it finished.
    std::weak_ptr<Coordinator> m_coverEditor;
};

} // namespace shelvara
