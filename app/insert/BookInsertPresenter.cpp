#include "app/insert/BookInsertPresenter.h"

#include "app/insert/WeakInserting.h"
#include "app/shell/controls/LongDateFormat.h"
#include "app/shell/flow/OnMain.h"
#include "kit/model/Icons.h"
#include "kit/model/ImageHelpers.h"
#include "kit/model/Language.h"
#include "kit/model/TextHelpers.h"
#include "kit/persistence/LocalBookRepository.h"
#include "kit/services/BookService.h"
#include "kit/services/FeedbackService.h"
#include "platform/core/Localized.h"
#include "platform/core/TerminationSignals.h"
#include "platform/core/Uuid.h"

#include <algorithm>
#include <limits>

namespace shelvara {

namespace {

using platform::Localized;

bool hasText(const std::optional<QString>& text) {
    return text && !text->isEmpty();
}

std::optional<QString> typed(const std::optional<QString>& text) {
    return TextHelpers::trimmedWhitespaceAndNewlines(text);
}

} // namespace

BookInsertPresenter::BookInsertPresenter(std::shared_ptr<LocalBookRepository> localBookRepository,
                                         std::shared_ptr<ImageRepository> imageRepository,
                                         std::shared_ptr<FeedbackService> feedbackService,
                                         std::weak_ptr<Inserting> insertingCoordinator,
                                         const std::optional<Book>& book, bool bookIsStored)
    : m_localBookRepository(std::move(localBookRepository)), m_imageRepository(std::move(imageRepository)),
      m_feedbackService(std::move(feedbackService)),
      m_insertingCoordinator(std::make_shared<WeakInserting>(std::move(insertingCoordinator))),
      m_loadedBook(book), m_loadedBookIsStored(book && bookIsStored),
      m_newBook(book ? *book : Book(BookState::library, m_imageRepository)), m_isNewBook(!book) {
    for (const QString& text : m_newBook.quoteList)
        m_allQuotes.append(Quote(platform::makeUuidString(), text, m_newBook));
}

// Showing the book ----------------------------------------------------------------------------------------

void BookInsertPresenter::attach(const std::shared_ptr<BookDetailsViewProtocol>& view) {
    m_view = view;
    showBook(m_newBook);
    // A new book starts with its title: the reader types at once.
    if (view && m_isNewBook)
        view->focusTitle();
}

void BookInsertPresenter::showBook(const Book& book) {
    auto view = m_view.lock();
    if (!view)
        return;
    view->setReadStatus(book.readStatus, book.startReadingDate, book.endReadingDate);
    view->setTitle(book.title);
    view->authorTagViews(book.authorList);
    view->categoryTagViews(book.categoryList);
    view->setPublisher(book.publisher);
    view->setIsbn(book.isbn13);
    view->setDescription(book.description);
    view->setPersonalComment(book.personalComment);
    view->setTags(book.tagList);
    view->setSeries(book.series);
    view->setRating(book.averageRating.value_or(0));
    view->setQuotes(m_allQuotes);
    refreshButtons();
    view->setLanguage(book.language ? std::optional<QString>(Language(*book.language).localizedString())
                                    : std::nullopt);
    view->setPages(book.pageCount ? std::optional<QString>(QString::number(*book.pageCount)) : std::nullopt);
    view->setReleaseDate(LongDateFormat::format(book.releaseDate), book.releaseDate);
    showCover(book);
}

void BookInsertPresenter::showCover(const Book& book) {
    auto view = m_view.lock();
    if (!view)
        return;
    const quint64 generation = ++m_coverGeneration;
    const QRectF frame = view->coverFrame();
    const QRectF bounds = view->coverBounds();
    std::weak_ptr<BookInsertPresenter> weak = weak_from_this();
    book.getImage(frame.size(), bounds, [weak, generation, bounds](Book::ImageResult result) {
        // Decoding and downloading finish on other threads; the screen is touched on the main queue only.
        std::optional<QImage> image;
        if (result && !result->second.isNull())
            image = result->second;
        onMain(weak, [generation, bounds, image](BookInsertPresenter& self) {
            if (generation != self.m_coverGeneration)
                return; // a later book's cover was asked for
            if (auto view = self.m_view.lock())
                view->setCoverImage(image ? *image
                                          : Icons::image(QStringLiteral("add"), bounds.size().toSize()));
        });
    });
}

void BookInsertPresenter::refreshButtons() {
    if (auto view = m_view.lock()) {
        view->setSaveEnabled(canSave());
        view->setFillButtonVisible(canFill());
    }
}

bool BookInsertPresenter::canSave() const {
    return m_newBook.title && !TextHelpers::trimmedWhitespaceAndNewlines(*m_newBook.title).isEmpty();
}

bool BookInsertPresenter::canFill() const {
    return hasText(m_newBook.isbn10) || hasText(m_newBook.isbn13) || hasText(m_newBook.title);
}

// Field edits ---------------------------------------------------------------------------------------------

void BookInsertPresenter::titleDidChange(const std::optional<QString>& text) {
    m_newBook.title = typed(text);
    refreshButtons();
}

void BookInsertPresenter::publisherDidChange(const std::optional<QString>& text) {
    m_newBook.publisher = typed(text);
    refreshButtons();
}

void BookInsertPresenter::isbnDidChange(const std::optional<QString>& text) {
    m_newBook.isbn13 = typed(text);
    refreshButtons();
}

void BookInsertPresenter::descriptionDidChange(const std::optional<QString>& text) {
    m_newBook.description = typed(text);
    refreshButtons();
}

void BookInsertPresenter::personalCommentDidChange(const std::optional<QString>& text) {
    m_newBook.personalComment = typed(text);
    refreshButtons();
}

std::optional<qint64> BookInsertPresenter::pageCount(const QString& text) {
    const QString number = TextHelpers::trimmedWhitespaceAndNewlines(text);
    qsizetype start = 0;
    if (number.startsWith(QLatin1Char('+')) || number.startsWith(QLatin1Char('-')))
        start = 1;
    if (start == number.size())
        return std::nullopt;
    const bool negative = number.startsWith(QLatin1Char('-'));
    qint64 value = 0;
    for (qsizetype i = start; i < number.size(); ++i) {
        const char16_t c = number.at(i).unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const int digit = c - u'0';
        if (value > (std::numeric_limits<qint64>::max() - digit) / 10)
            return std::nullopt; // beyond the range of a page count
        value = value * 10 + digit;
    }
    if (negative && value != 0)
        return std::nullopt; // a book has no negative number of pages
    return value;
}

void BookInsertPresenter::pagesDidChange(const std::optional<QString>& text) {
    if (!text) {
        m_newBook.pageCount.reset();
        if (auto view = m_view.lock())
            view->setPages(std::nullopt);
        return;
    }
    m_newBook.pageCount = pageCount(*text);
    refreshButtons();
}

void BookInsertPresenter::releaseDateDidChange(const std::optional<QDateTime>& date) {
    m_newBook.releaseDate = date;
    refreshButtons();
    if (auto view = m_view.lock())
        view->setReleaseDate(LongDateFormat::format(date), date);
}

void BookInsertPresenter::readStatusDidChange(ReadStatus readStatus) {
    if (m_feedbackService)
        m_feedbackService->feedbackOnTap();
    m_newBook.readStatus = readStatus;
    refreshButtons();
}

void BookInsertPresenter::startedDateDidChange(const std::optional<QDateTime>& date) {
    m_newBook.startReadingDate = date;
    refreshButtons();
}

void BookInsertPresenter::finishedDateDidChange(const std::optional<QDateTime>& date) {
    m_newBook.endReadingDate = date;
    refreshButtons();
}

void BookInsertPresenter::ratingDidChange(double rating) {
    if (m_feedbackService)
        m_feedbackService->feedbackOnTap();
    m_newBook.averageRating = rating;
    if (auto view = m_view.lock())
        view->setRating(rating);
    refreshButtons();
}

// Pickers and child flows ---------------------------------------------------------------------------------

void BookInsertPresenter::authorsDidTap() {
    if (m_feedbackService)
        m_feedbackService->feedbackOnTap();
    m_insertingCoordinator->showAuthorAdding(m_newBook.authorList, shared_from_this());
}

void BookInsertPresenter::categoriesDidTap() {
    if (m_feedbackService)
        m_feedbackService->feedbackOnTap();
    m_insertingCoordinator->showCategoryAdding(m_newBook.categoryList, shared_from_this());
}

void BookInsertPresenter::tagsDidTap() {
    if (m_feedbackService)
        m_feedbackService->feedbackOnTap();
    m_insertingCoordinator->showTagging(m_newBook.tagList, shared_from_this());
}

void BookInsertPresenter::seriesDidTap() {
    if (m_feedbackService)
        m_feedbackService->feedbackOnTap();
    m_insertingCoordinator->showSeriesAdding(m_newBook.series, shared_from_this());
}

void BookInsertPresenter::languageDidTap() {
    if (m_feedbackService)
        m_feedbackService->feedbackOnTap();
    m_insertingCoordinator->showLanguageSelection(shared_from_this());
}

void BookInsertPresenter::seriesRemoveDidTap() {
    m_newBook.series.reset();
    if (auto view = m_view.lock())
        view->setSeries(std::nullopt);
}

void BookInsertPresenter::languageRemoveDidTap() {
    m_newBook.language.reset();
    if (auto view = m_view.lock())
        view->setLanguage(std::nullopt);
}

void BookInsertPresenter::addQuoteDidTap() {
    if (m_feedbackService)
        m_feedbackService->feedbackOnTap();
    // A new quote belongs to the book as edited so far, also a book not stored yet: the editor saves only
    // quotes that have a book.
    m_insertingCoordinator->showQuote(Quote(platform::makeUuidString(), QString(), m_newBook),
                                      shared_from_this());
}

void BookInsertPresenter::quoteDidSelect(const Quote& quote) {
    if (m_feedbackService)
        m_feedbackService->feedbackOnTap();
    Quote copy = quote;
    copy.setAssociatedBook(m_newBook);
    m_insertingCoordinator->showQuote(copy, shared_from_this());
}

void BookInsertPresenter::imageDidTap() {
    // The desktop has no document camera: the cover editor asks for a picture file.
    m_insertingCoordinator->showImageEditing(std::nullopt, shared_from_this());
}

void BookInsertPresenter::imageDidDrop(const QImage& image) {
    m_insertingCoordinator->showImageEditing(image, shared_from_this());
}

void BookInsertPresenter::descriptionCameraDidTap() {
    m_insertingCoordinator->showTextRecognition(shared_from_this());
}

void BookInsertPresenter::fillDidTap() {
    m_insertingCoordinator->showFillInfoList(m_newBook, shared_from_this());
}

void BookInsertPresenter::cancelDidTap() {
    if (m_saving)
        return; // the form closes when the save has ended, or stays with its edits when it failed
    m_insertingCoordinator->finish();
}

void BookInsertPresenter::didSelectAuthors(const QList<Author>& authors) {
    m_newBook.authorList = authors;
    if (auto view = m_view.lock())
        view->authorTagViews(authors);
}

void BookInsertPresenter::didSelectCategories(const QList<Category>& categories) {
    m_newBook.categoryList = categories;
    if (auto view = m_view.lock())
        view->categoryTagViews(categories);
}

void BookInsertPresenter::didSelectTags(const QList<Tag>& tags) {
    m_newBook.tagList = tags;
    if (auto view = m_view.lock())
        view->setTags(tags);
}

void BookInsertPresenter::didSelectSeries(const std::optional<Series>& series) {
    m_newBook.series = series;
    if (auto view = m_view.lock())
        view->setSeries(series);
}

void BookInsertPresenter::didSelectLanguage(const Language& language) {
    m_newBook.language = language.code();
    if (auto view = m_view.lock())
        view->setLanguage(language.localizedString());
    refreshButtons();
}

void BookInsertPresenter::didRecognizeText(const QString& text) {
    const QString recognised = TextHelpers::trimmedWhitespaceAndNewlines(text);
    if (recognised.isEmpty())
        return; // nothing was read: the description the reader has stays
    m_newBook.description = recognised;
    if (auto view = m_view.lock())
        view->setDescription(recognised);
}

void BookInsertPresenter::didFillBook(const Book& book) {
    m_newBook = book;
    showBook(m_newBook);
}

// Cover
// -------------------------------------------------------------------------------------------------------

void BookInsertPresenter::storeCover(const QImage& image) {
    auto view = m_view.lock();
    if (!view)
        return;
    const QImage cover = ImageHelpers::resizedImage(image, view->coverFrame().size(), view->coverBounds());
    if (cover.isNull())
        return;
    m_newBook.setImage(cover);
    ++m_coverGeneration; // a cover still loading for the book shown before is not wanted any more
    view->setCoverImage(cover);
}

void BookInsertPresenter::imageEditingDidFinish(const QImage& image) {
    if (!m_view.lock())
        return;
    storeCover(image);
    m_insertingCoordinator->finishImageEditing();
}

void BookInsertPresenter::imageEditingDidCancel() {
    m_insertingCoordinator->finishImageEditing();
}

// Quotes
// ------------------------------------------------------------------------------------------------------

void BookInsertPresenter::rebuildQuoteList() {
    m_newBook.quoteList.clear();
    for (const Quote& quote : m_allQuotes)
        m_newBook.quoteList.append(quote.text());
}

void BookInsertPresenter::didSaveQuote(const Quote& quote) {
    if (quote.text().isEmpty()) {
        didDeleteQuote(quote);
        return;
    }
    const auto found = std::find_if(m_allQuotes.begin(), m_allQuotes.end(),
                                    [&](const Quote& shown) { return shown.id() == quote.id(); });
    if (found != m_allQuotes.end())
        found->setText(quote.text());
    else
        m_allQuotes.append(quote);
    rebuildQuoteList();
    if (auto view = m_view.lock()) {
        view->setQuotes(m_allQuotes);
        view->expandQuotes();
        view->setSaveEnabled(canSave());
    }
}

void BookInsertPresenter::didDeleteQuote(const Quote& quote) {
    m_allQuotes.removeIf([&](const Quote& shown) { return shown.id() == quote.id(); });
    rebuildQuoteList();
    if (auto view = m_view.lock())
        view->setQuotes(m_allQuotes);
    refreshButtons();
}

// Saving
// ------------------------------------------------------------------------------------------------------

void BookInsertPresenter::saveDidTap() {
    if (!canSave() || m_saving)
        return; // Save is disabled without a title; a second tap waits for the first save
    const Book copy = m_newBook;
    m_saving = true;
    // The store may wait for another program's write: the form takes no edit meanwhile, which the save
    // would drop.
    if (auto view = m_view.lock())
        view->setSaving(true);
    std::weak_ptr<BookInsertPresenter> weak = weak_from_this();
    auto finish = [weak](const Book& saved, const platform::Result<bool>& result) {
        onMain(weak, [saved, result](BookInsertPresenter& self) { self.didSave(saved, result); });
    };
    auto repository = m_localBookRepository;
    auto insert = [repository, copy, finish] {
        repository->insert(copy, true,
                           [copy, finish](platform::Result<bool> result) { finish(copy, result); });
    };
    if (!m_loadedBook || m_loadedBook->id != copy.id) {
        insert();
        return;
    }
    // A stored book gets only what was changed in the form, written into the book as stored at that moment
    // (under the store's write lock): a field another program changed while the form was open keeps that
    // program's value. A book that was stored and is gone was deleted meanwhile: nothing is written, so that
    // the save does not bring it back. A book never stored is stored as the form shows it.
    repository->modify(
        BookListRequest(BookListRequest::Books::withIds({copy.id})).page(1),
        [before = *m_loadedBook, copy](Book& stored) -> platform::Result<bool> {
            stored.takeChanges(before, copy);
            return true;
        },
        [repository, insert, finish, copy,
         wasStored = m_loadedBookIsStored](platform::Result<LocalBookRepository::ChangedBooks> changed) {
            if (!changed) {
                finish(copy, platform::fail(changed.error()));
            } else if (!changed->books.isEmpty()) {
                finish(changed->books.front(), true);
            } else if (wasStored) {
                // Another program may have deleted it without a word: the lists still showing it follow.
                repository->takeNoticeOfChange();
                finish(copy, platform::fail(bookDeletedError()));
            } else {
                insert();
            }
        });
}

void BookInsertPresenter::didSave(const Book& saved, const platform::Result<bool>& result) {
    m_saving = false;
    if (auto view = m_view.lock())
        view->setSaving(false);
    // A failure is told once, by the form's own alert.
    if (m_feedbackService)
        m_feedbackService->feedbackToldByScreen(result);
    if (result && *result) {
        m_insertingCoordinator->didSave(saved);
        return;
    }
    // Nothing to save again: whoever showed the book closes it, with the form, and tells why.
    if (!result && result.error().is(BookServiceError::bookDeleted) &&
        m_insertingCoordinator->didFindBookDeleted())
        return;
    // The program ends meanwhile (the save no longer waited for another program's write): the form goes
    // with the program, and what was not saved is said where the end says what it stopped.
    if (platform::TerminationSignals::received()) {
        platform::TerminationSignals::tellStopped(
            QStringLiteral("the book \u201c%1\u201d was not saved%2")
                .arg(saved.title.value_or(QString()),
                     result ? QString() : QStringLiteral(": ") + result.error().message()));
        return;
    }
    showSaveError(result ? QString() : result.error().message());
}

void BookInsertPresenter::showSaveError(const QString& detail) {
    auto view = m_view.lock();
    if (!view)
        return;
    QString message = Localized::string(QStringLiteral("SaveBookError"));
    if (!detail.isEmpty())
        message += QStringLiteral("\n\n") + detail;
    // "Ok" closes the alert only: what the reader typed stays in the form, to be saved again or cancelled.
    view->showAlert(Localized::string(QStringLiteral("Attention")), message,
                    {platform::AlertAction::make(Localized::string(QStringLiteral("Ok")),
                                                 platform::AlertAction::Style::defaultStyle)},
                    platform::AlertStyle::alert);
}

} // namespace shelvara
