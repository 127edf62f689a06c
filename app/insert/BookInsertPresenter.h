#pragma once
// The rules of the book form: what each edit does to the book being edited, when it can be saved, how it
// is saved, how a cover is chosen, dropped and stored, how quotes are added, changed and removed, and what
// the child flows (pickers, quote editor, cover editor, text recognition, catalogue completion) hand back.
// The same presenter serves a new book and a stored one; only the book it starts from differs. Nothing is
// stored before a successful save; the book under edit lives here alone.
//
// Main thread only; the store's and the cover's answers are moved to the main queue first, holding the
// presenter weakly.

#include "app/insert/BookDetailsViewProtocol.h"
#include "app/insert/BookFillInfoListPresenterDelegate.h"
#include "app/insert/BookInsertPresenterProtocol.h"
#include "app/insert/Inserting.h"
#include "app/insert/SelectBookLanguagePresenterDelegate.h"
#include "app/shell/flow/AuthorAddingCoordinatorDelegate.h"
#include "app/shell/flow/CategoryAddingCoordinatorDelegate.h"
#include "app/shell/flow/ImageEditingCoordinatorDelegate.h"
#include "app/shell/flow/ImageRecognizingCoordinatorDelegate.h"
#include "app/shell/flow/QuoteCoordinatorDelegate.h"
#include "app/shell/flow/SeriesAddingCoordinatorDelegate.h"
#include "app/shell/flow/TaggingCoordinatorDelegate.h"
#include "kit/model/Book.h"
#include "kit/model/ImageRepository.h"
#include "kit/model/Quote.h"
#include "platform/core/Error.h"

#include <QList>
#include <memory>
#include <optional>

namespace shelvara {

class FeedbackService;
class LocalBookRepository;

class BookInsertPresenter : public BookInsertPresenterProtocol,
                            public TaggingCoordinatorDelegate,
                            public SeriesAddingCoordinatorDelegate,
                            public AuthorAddingCoordinatorDelegate,
                            public CategoryAddingCoordinatorDelegate,
                            public QuoteCoordinatorDelegate,
                            public ImageRecognizingCoordinatorDelegate,
                            public ImageEditingCoordinatorDelegate,
                            public BookFillInfoListPresenterDelegate,
                            public SelectBookLanguagePresenterDelegate,
                            public std::enable_shared_from_this<BookInsertPresenter> {
public:
    // Without a book, a new empty book in the library (whichever list the form was opened from), stamped
    // now; with one, that book unchanged. The flow is held weakly (it owns the screen that owns this).
    // bookIsStored: whether the book is in the store; a stored book that is gone when the form saves was
    // deleted meanwhile and is not stored again, while a book never stored (a catalogue's) is stored new.
    BookInsertPresenter(std::shared_ptr<LocalBookRepository> localBookRepository,
                        std::shared_ptr<ImageRepository> imageRepository,
                        std::shared_ptr<FeedbackService> feedbackService,
                        std::weak_ptr<Inserting> insertingCoordinator, const std::optional<Book>& book,
                        bool bookIsStored = true);

    const Book& newBook() const { return m_newBook; }
    const QList<Quote>& allQuotes() const { return m_allQuotes; }
    // Whether a save is on its way to the store.
    bool isSaving() const { return m_saving; }

    // Fills the whole form from the book.
    void showBook(const Book& book);
    // The alert of a save that did not succeed, with the store's reason when there is one; the form stays
    // open with its edits. It is the only place the failure is told.
    void showSaveError(const QString& detail = {});

    // BookInsertPresenterProtocol
    void attach(const std::shared_ptr<BookDetailsViewProtocol>& view) override;
    void detachView() override { m_view.reset(); }
    void titleDidChange(const std::optional<QString>& text) override;
    void publisherDidChange(const std::optional<QString>& text) override;
    void isbnDidChange(const std::optional<QString>& text) override;
    void descriptionDidChange(const std::optional<QString>& text) override;
    void personalCommentDidChange(const std::optional<QString>& text) override;
    void pagesDidChange(const std::optional<QString>& text) override;
    void releaseDateDidChange(const std::optional<QDateTime>& date) override;
    void readStatusDidChange(ReadStatus readStatus) override;
    void startedDateDidChange(const std::optional<QDateTime>& date) override;
    void finishedDateDidChange(const std::optional<QDateTime>& date) override;
    void ratingDidChange(double rating) override;
    void authorsDidTap() override;
    void categoriesDidTap() override;
    void tagsDidTap() override;
    void seriesDidTap() override;
    void languageDidTap() override;
    void seriesRemoveDidTap() override;
    void languageRemoveDidTap() override;
    void addQuoteDidTap() override;
    void quoteDidSelect(const Quote& quote) override;
    void imageDidTap() override;
    void imageDidDrop(const QImage& image) override;
    void descriptionCameraDidTap() override;
    void fillDidTap() override;
    void cancelDidTap() override;
    void saveDidTap() override;

    // What the child flows hand back.
    void didSelectAuthors(const QList<Author>& authors) override;
    void didSelectCategories(const QList<Category>& categories) override;
    void didSelectTags(const QList<Tag>& tags) override;
    void didSelectSeries(const std::optional<Series>& series) override;
    void didSelectLanguage(const Language& language) override;
    void didRecognizeText(const QString& text) override;
    void didSaveQuote(const Quote& quote) override;
    void didDeleteQuote(const Quote& quote) override;
    void imageEditingDidFinish(const QImage& image) override;
    void imageEditingDidCancel() override;
    void didFillBook(const Book& book) override;

    // The page count a typed text stands for: a whole number of digits, optionally signed with "+",
    // within range; anything else, a negative number included, is no page count.
    static std::optional<qint64> pageCount(const QString& text);

private:
    void refreshButtons();
    bool canSave() const;
    bool canFill() const;
    void rebuildQuoteList();
    void showCover(const Book& book);
    void storeCover(const QImage& image);
    void didSave(const Book& saved, const platform::Result<bool>& result);

    std::weak_ptr<BookDetailsViewProtocol> m_view;
    std::shared_ptr<LocalBookRepository> m_localBookRepository;
    std::shared_ptr<ImageRepository> m_imageRepository;
    std::shared_ptr<FeedbackService> m_feedbackService;
    std::shared_ptr<Inserting> m_insertingCoordinator;
    // The book the form was opened with: a save writes what was changed since.
    std::optional<Book> m_loadedBook;
    bool m_loadedBookIsStored = false;
    Book m_newBook;
    bool m_isNewBook = false;
    QList<Quote> m_allQuotes;
    bool m_saving = false;
    // Counts the covers asked for: only the answer for the book shown last is put on screen.
    quint64 m_coverGeneration = 0;
};

} // namespace shelvara
