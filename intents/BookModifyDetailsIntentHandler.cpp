// Handling a modify-details request: the lookup, the stored records the request names, the edits and the
// save. The resolutions and choice lists are in BookModifyDetailsIntentResolution.cpp.

#include "intents/BookModifyDetailsIntentHandler.h"

#include "intents/IntentImageFile.h"
#include "kit/services/INBookConversion.h"
#include "kit/services/IntentBookQueries.h"

#include <cmath>
#include <vector>

namespace shelvara {

using platform::Predicate;

namespace {

using StepDone = std::function<void(platform::VoidResult)>;
using Step = std::function<void(StepDone)>;

// Runs the steps one after the other, each started from the completion of the one before; the first
// failure ends the run.
void runSteps(std::shared_ptr<std::vector<Step>> steps, size_t index, StepDone done) {
    if (index == steps->size()) {
        done({});
        return;
    }
    const Step& step = (*steps)[index];
    step([steps, index, done = std::move(done)](platform::VoidResult result) mutable {
        if (!result)
            done(std::move(result));
        else
            runSteps(std::move(steps), index + 1, std::move(done));
    });
}

// Reads the stored records of one kind that the predicate selects into the list, when there is a
// predicate.
template <class Value, class Repository>
Step readStored(std::shared_ptr<Repository> repository, std::optional<Predicate> predicate,
                std::shared_ptr<QList<Value>> into) {
    return [repository = std::move(repository), predicate = std::move(predicate),
            into = std::move(into)](StepDone done) {
        if (!predicate) {
            done({});
            return;
        }
        repository->fetch(std::vector<Predicate>{*predicate}, std::nullopt, {}, {}, std::nullopt,
                          std::nullopt,
                          [into, done = std::move(done)](platform::Result<QList<Value>> values) {
                              if (!values) {
                                  done(platform::fail(values.error()));
                                  return;
                              }
                              *into = std::move(*values);
                              done({});
                          });
    };
}

// The date the components name, or the one the book has when they name none.
std::optional<QDateTime> editedDate(const std::optional<DateComponents>& components,
                                    const std::optional<QDateTime>& current, const QTimeZone& timeZone) {
    if (!components)
        return current;
    if (auto date = components->date(timeZone))
        return date;
    return current;
}

// Writes every given detail of the request into the book; absent parameters leave their field.
void applyEdits(Book& book, const BookModifyDetailsIntent& intent, const RelatedRecordMatcher& matcher,
                const std::optional<QImage>& image, const QTimeZone& timeZone) {
    if (intent.title)
        book.title = intent.title;
    if (intent.bookDescription)
        book.description = intent.bookDescription;
    if (intent.googleId)
        book.googleId = intent.googleId;
    if (intent.goodreadsId)
        book.goodreadsId = intent.goodreadsId;
    if (intent.isbn10)
        book.isbn10 = intent.isbn10;
    if (intent.isbn13)
        book.isbn13 = intent.isbn13;
    if (intent.authors) {
        book.authorList.clear();
        for (const INAuthor& author : *intent.authors)
            book.authorList.append(matcher.author(author));
    }
    if (intent.categories) {
        book.categoryList.clear();
        for (const INCategory& category : *intent.categories)
            if (auto value = matcher.category(category))
                book.categoryList.append(*value);
    }
    if (intent.publisher)
        book.publisher = intent.publisher;
    book.releaseDate = editedDate(intent.releaseDate, book.releaseDate, timeZone);
    book.startReadingDate = editedDate(intent.startReadingDate, book.startReadingDate, timeZone);
    book.endReadingDate = editedDate(intent.endReadingDate, book.endReadingDate, timeZone);
    if (image)
        book.setImage(*image);
    if (intent.rating)
        book.averageRating = intent.rating;
    if (intent.pages)
        book.pageCount = intent.pages;
    if (intent.personalComment)
        book.personalComment = intent.personalComment;
    if (intent.tags) {
        book.tagList.clear();
        for (const INTag& tag : *intent.tags)
            if (auto value = matcher.tag(tag))
                book.tagList.append(*value);
    }
    if (intent.series) {
        if (auto value = matcher.series(*intent.series))
            book.series = value;
    }
    if (intent.quotes)
        book.quoteList = *intent.quotes;
    if (auto state = bookStateFromIntent(intent.state))
        book.state = *state;
}

// What the resolutions call unsupported is not stored either.
bool acceptable(const BookModifyDetailsIntent& intent) {
    if (intent.rating && (!std::isfinite(*intent.rating) || *intent.rating < 0 ||
                          *intent.rating > BookModifyDetailsIntentHandler::maximumRating))
        return false;
    return !(intent.pages && *intent.pages < 0);
}

} // namespace

BookModifyDetailsIntentHandler::BookModifyDetailsIntentHandler(
    std::shared_ptr<LocalBookRepository> localBookRepository,
    std::shared_ptr<LocalAuthorRepository> localAuthorRepository,
    std::shared_ptr<LocalCategoryRepository> localCategoryRepository,
    std::shared_ptr<LocalSeriesRepository> localSeriesRepository,
    std::shared_ptr<LocalTagRepository> localTagRepository, UserCalendar calendar,
    IntentSaveAnnouncement::Announce didSave)
    : m_localBookRepository(std::move(localBookRepository)),
      m_localAuthorRepository(std::move(localAuthorRepository)),
      m_localCategoryRepository(std::move(localCategoryRepository)),
      m_localSeriesRepository(std::move(localSeriesRepository)),
      m_localTagRepository(std::move(localTagRepository)), m_calendar(std::move(calendar)),
      m_didSave(std::move(didSave)) {}

void BookModifyDetailsIntentHandler::handle(const Intent& intent, Completion completion) {
    auto failure = [](const Completion& answer) {
        answer(BookModifyDetailsIntentResponse(IntentResponseCode::failure));
    };
    if (!intent.book || !intent.book->identifier || !acceptable(intent)) {
        failure(completion);
        return;
    }
    // The picture is read before anything else, so that a file that is no picture leaves the store as it
    // was.
    std::optional<QImage> image;
    if (intent.image) {
        auto read = IntentImageFile::read(*intent.image);
        if (!read) {
            failure(completion);
            return;
        }
        image = std::move(*read);
    }
    std::weak_ptr<BookModifyDetailsIntentHandler> weak = weak_from_this();
    auto request = std::make_shared<const Intent>(intent);
    IntentBookQueries::lookup(*m_localBookRepository, *intent.book->identifier, std::nullopt,
                              [weak, request, image = std::move(image), failure,
                               completion = std::move(completion)](std::optional<Book> book) mutable {
                                  auto self = weak.lock();
                                  if (!self)
                                      return;
                                  if (!book) {
                                      failure(completion);
                                      return;
                                  }
                                  self->findRelated(std::move(*book), request, std::move(image),
                                                    std::move(completion));
                              });
}

void BookModifyDetailsIntentHandler::findRelated(Book book, std::shared_ptr<const Intent> intent,
                                                 std::optional<QImage> image, Completion completion) {
    auto authors = std::make_shared<QList<Author>>();
    auto categories = std::make_shared<QList<Category>>();
    auto tags = std::make_shared<QList<Tag>>();
    auto series = std::make_shared<QList<Series>>();
    auto steps = std::make_shared<std::vector<Step>>(std::vector<Step>{
        readStored<Author>(m_localAuthorRepository, RelatedRecordMatcher::authorsPredicate(intent->authors),
                           authors),
        readStored<Category>(m_localCategoryRepository,
                             RelatedRecordMatcher::categoriesPredicate(intent->categories), categories),
        readStored<Tag>(m_localTagRepository, RelatedRecordMatcher::tagsPredicate(intent->tags), tags),
        readStored<Series>(m_localSeriesRepository, RelatedRecordMatcher::seriesPredicate(intent->series),
                           series),
    });
    // From here on the steps hold the handler, so that a started write is finished and answered.
    runSteps(steps, 0,
             [self = shared_from_this(), book = std::move(book), intent, image = std::move(image), authors,
              categories, tags, series,
              completion = std::move(completion)](platform::VoidResult read) mutable {
                 if (!read) {
                     completion(BookModifyDetailsIntentResponse(IntentResponseCode::failure));
                     return;
                 }
                 auto matcher = std::make_shared<RelatedRecordMatcher>();
                 matcher->storedAuthors = *authors;
                 matcher->storedCategories = *categories;
                 matcher->storedTags = *tags;
                 matcher->storedSeries = *series;
                 self->save(std::move(book), intent, matcher, std::move(image), std::move(completion));
             });
}

void BookModifyDetailsIntentHandler::save(Book book, std::shared_ptr<const Intent> intent,
                                          std::shared_ptr<const RelatedRecordMatcher> matcher,
                                          std::optional<QImage> image, Completion completion) {
    const QTimeZone timeZone = m_calendar.timeZone();
    const std::optional<ReadStatus> requested = readStatusFromIntent(intent->readStatus);
    // Moving a book to another status fills its missing reading dates (and completes its progress, for
    // read), as the app's own status change does. A request that leaves the status as it is (none given,
    // or the one the book has) stores only what it names: a rating given to a book read long ago must not
    // date its reading today.
    const auto movesStatus = [requested](const Book& current) {
        return requested && *requested != current.readStatus;
    };
    // The book is edited as stored when the store is locked for the write, so that what other programs
    // saved meanwhile in the fields the request leaves stays.
    auto change = [intent, matcher, image, timeZone, requested,
                   movesStatus](Book& stored) -> platform::Result<bool> {
        const bool moves = movesStatus(stored);
        applyEdits(stored, *intent, *matcher, image, timeZone);
        if (moves)
            stored = LocalBookRepository::withReadStatus(stored, *requested);
        return true;
    };
    const QString id = book.id;
    // The write, once the status step (when there is one) has succeeded.
    auto write = [self = shared_from_this(), id, change = std::move(change),
                  completion = std::move(completion)](platform::VoidResult ready) mutable {
        if (!ready) {
            completion(BookModifyDetailsIntentResponse(IntentResponseCode::failure));
            return;
        }
        self->m_localBookRepository->modify(
            BookListRequest(BookListRequest::Books::withIds({id})).page(1), std::move(change),
            [self, completion =
                       std::move(completion)](platform::Result<LocalBookRepository::ChangedBooks> modified) {
                if (!modified || modified->books.isEmpty()) {
                    completion(BookModifyDetailsIntentResponse(IntentResponseCode::failure));
                    return;
                }
                self->m_didSave();
                completion(BookModifyDetailsIntentResponse::success(
                    makeINBook(modified->books.front(), self->m_calendar)));
            });
    };
    if (!movesStatus(book)) {
        write({});
        return;
    }
    // The edited copy of the book as looked up gives the reading record a book made read keeps.
    applyEdits(book, *intent, *matcher, image, timeZone);
    m_localBookRepository->set(book, *requested,
                               [write = std::move(write)](platform::Result<Book> changed) mutable {
                                   if (!changed)
                                       write(platform::fail(changed.error()));
                                   else
                                       write({});
                               });
}

} // namespace shelvara
