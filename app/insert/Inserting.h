#pragma once
// What the screens of the book form's flow ask of it: the pickers of the book's authors, categories, tags,
// series and language, the quote editor, the cover editor, text recognition for the description, the
// catalogue completion list, closing the sheet shown last, and ending the flow with or without a saved
// book. Every delegate is held weakly by the flow or screen it is handed to.

#include "kit/model/Book.h"
#include "kit/model/Quote.h"

#include <QImage>
#include <QList>
#include <memory>
#include <optional>

namespace shelvara {

class AuthorAddingCoordinatorDelegate;
class BookFillInfoListPresenterDelegate;
class CategoryAddingCoordinatorDelegate;
class ImageEditingCoordinatorDelegate;
class ImageRecognizingCoordinatorDelegate;
class QuoteCoordinatorDelegate;
class SelectBookLanguagePresenterDelegate;
class SeriesAddingCoordinatorDelegate;
class TaggingCoordinatorDelegate;

class Inserting {
public:
    virtual ~Inserting() = default;

    virtual void showAuthorAdding(const QList<Author>& selectedAuthors,
                                  const std::shared_ptr<AuthorAddingCoordinatorDelegate>& delegate) = 0;
    virtual void showCategoryAdding(const QList<Category>& selectedCategories,
                                    const std::shared_ptr<CategoryAddingCoordinatorDelegate>& delegate) = 0;
    virtual void showTagging(const QList<Tag>& selectedTags,
                             const std::shared_ptr<TaggingCoordinatorDelegate>& delegate) = 0;
    virtual void showSeriesAdding(const std::optional<Series>& selectedSeries,
                                  const std::shared_ptr<SeriesAddingCoordinatorDelegate>& delegate) = 0;
    // The quote editor for the quote; without one, for a new empty quote of the book being edited.
    virtual void showQuote(const std::optional<Quote>& quote,
                           const std::shared_ptr<QuoteCoordinatorDelegate>& delegate) = 0;
    // The cover editor on the picture; without one it asks the reader for a picture first.
    virtual void showImageEditing(const std::optional<QImage>& image,
                                  const std::shared_ptr<ImageEditingCoordinatorDelegate>& delegate) = 0;
    virtual void
    showTextRecognition(const std::shared_ptr<ImageRecognizingCoordinatorDelegate>& delegate) = 0;
    // The editions the catalogues know of the book, to merge into it or write over it.
    virtual void showFillInfoList(const Book& book,
                                  const std::shared_ptr<BookFillInfoListPresenterDelegate>& delegate) = 0;
    virtual void
    showLanguageSelection(const std::shared_ptr<SelectBookLanguagePresenterDelegate>& delegate) = 0;
    // Ends the cover editor; nothing when none runs.
    virtual void finishImageEditing() = 0;
    // Closes the sheet this flow presented last; nothing when there is none.
    virtual void dismissPresented() = 0;
    // The book was saved: the flow's listener learns of it, then the flow ends.
    virtual void didSave(const Book& book) = 0;
    // The stored book the form modifies was deleted meanwhile, and nothing was written: the flow's listener
    // ends what showed the book, this flow with it, and tells the reader. False when the flow has no
    // listener (the form tells it then).
    virtual bool didFindBookDeleted() = 0;
    // The flow ends without saving.
    virtual void finish() = 0;
};

} // namespace shelvara
