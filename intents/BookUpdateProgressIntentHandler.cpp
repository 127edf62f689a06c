#include "intents/BookUpdateProgressIntentHandler.h"

#include "intents/IntentBookChoices.h"
#include "kit/persistence/CoreDataProgressRepository.h"
#include "kit/services/IntentBookQueries.h"
#include "platform/core/Uuid.h"

namespace shelvara {

BookUpdateProgressIntentHandler::BookUpdateProgressIntentHandler(
    std::shared_ptr<LocalBookRepository> localBookRepository,
    std::shared_ptr<LocalProgressRepository> localProgressRepository, UserCalendar calendar,
    IntentSaveAnnouncement::Announce didSave)
    : m_localBookRepository(std::move(localBookRepository)),
      m_localProgressRepository(std::move(localProgressRepository)), m_calendar(std::move(calendar)),
      m_didSave(std::move(didSave)) {}

void BookUpdateProgressIntentHandler::resolveBook(const BookUpdateProgressIntent& intent,
                                                  BookResolution completion) {
    if (intent.book)
        completion(INBookResolutionResult::success(*intent.book));
    else
        completion(INBookResolutionResult::confirmationRequired(std::nullopt));
}

void BookUpdateProgressIntentHandler::resolvePage(
    const BookUpdateProgressIntent& intent,
    std::function<void(BookUpdateProgressPageResolutionResult)> completion) {
    using Result = BookUpdateProgressPageResolutionResult;
    using Reason = BookUpdateProgressPageUnsupportedReason;
    if (!intent.page || !intent.book) {
        completion(Result::unsupported());
        return;
    }
    const qint64 page = *intent.page;
    if (!intent.book->pages)
        completion(Result::unsupported(Reason::noPageCount));
    else if (page < 0)
        completion(Result::unsupported(Reason::negativeNumbersNotSupported));
    else if (page > *intent.book->pages)
        completion(Result::unsupported(Reason::greaterThanMaximumValue));
    else
        completion(Result::success(page));
}

void BookUpdateProgressIntentHandler::provideBookOptionsCollection(const BookUpdateProgressIntent&,
                                                                   BookOptionsCollection completion) {
    IntentBookChoices::books(*m_localBookRepository, m_calendar, std::move(completion));
}

void BookUpdateProgressIntentHandler::handle(const BookUpdateProgressIntent& intent, Completion completion) {
    if (!intent.book || !intent.book->id || !intent.page || *intent.page < 0) {
        completion(BookUpdateProgressIntentResponse(IntentResponseCode::failure));
        return;
    }
    std::weak_ptr<BookUpdateProgressIntentHandler> weak = weak_from_this();
    IntentBookQueries::lookup(
        *m_localBookRepository, *intent.book->id, 0,
        [weak, page = *intent.page, completion = std::move(completion)](std::optional<Book> book) mutable {
            // A page past the stored count would store progress beyond the book's end,
            // whatever page count the request's own book claims.
            if (!book || (book->pageCount && page > *book->pageCount)) {
                completion(BookUpdateProgressIntentResponse(IntentResponseCode::failure));
                return;
            }
            if (auto self = weak.lock())
                self->storeRecord(std::move(*book), page, std::move(completion));
        });
}

void BookUpdateProgressIntentHandler::storeRecord(Book book, qint64 page, Completion completion) {
    std::weak_ptr<BookUpdateProgressIntentHandler> weak = weak_from_this();
    // The records are kept under the stored book's id, whichever of its identifiers the request named.
    const QString bookId = book.id;
    m_localProgressRepository->fetchMostRecent(
        bookId, [weak, book = std::move(book), bookId, page,
                 completion = std::move(completion)](platform::Result<Progress> mostRecent) mutable {
            auto self = weak.lock();
            if (!self)
                return;
            const QDateTime now = self->m_calendar.now();
            std::optional<Progress> record;
            if (mostRecent) {
                if (self->m_calendar.isDateInToday(mostRecent->date())) {
                    record = *mostRecent;
                    record->setEndReadPages(double(page));
                } else {
                    record = Progress(platform::makeUuidString(), bookId, now, mostRecent->endReadPages(),
                                      double(page));
                }
            } else if (mostRecent.error().is(CoreDataProgressRepositoryError::notFound)) {
                record = Progress(platform::makeUuidString(), bookId, now, 0, double(page));
            } else {
                completion(BookUpdateProgressIntentResponse(IntentResponseCode::failure));
                return;
            }
            self->m_localProgressRepository->upsert(
                *record, [weak, book = std::move(book), page,
                          completion = std::move(completion)](platform::Result<bool> stored) mutable {
                    if (!stored) {
                        completion(BookUpdateProgressIntentResponse(IntentResponseCode::failure));
                        return;
                    }
                    if (auto self = weak.lock())
                        self->moveReadStatus(std::move(book), page, std::move(completion));
                });
        });
}

void BookUpdateProgressIntentHandler::moveReadStatus(Book book, qint64 page, Completion completion) {
    const bool lastPage = book.pageCount && page == *book.pageCount;
    const QDateTime now = m_calendar.now();
    if (book.readStatus != ReadStatus::reading && !lastPage) {
        book.readStatus = ReadStatus::reading;
        if (!book.startReadingDate)
            book.startReadingDate = now;
    } else if (book.readStatus != ReadStatus::read && lastPage) {
        book.readStatus = ReadStatus::read;
        if (!book.startReadingDate)
            book.startReadingDate = now;
        if (!book.endReadingDate)
            book.endReadingDate = now;
    } else {
        // The status stays; the reading record alone was written.
        m_didSave();
        completion(BookUpdateProgressIntentResponse(IntentResponseCode::success));
        return;
    }
    m_localBookRepository->update(
        book, [didSave = m_didSave, completion = std::move(completion)](platform::Result<bool> saved) {
            if (!saved) {
                completion(BookUpdateProgressIntentResponse(IntentResponseCode::failure));
                return;
            }
            didSave();
            completion(BookUpdateProgressIntentResponse(IntentResponseCode::success));
        });
}

} // namespace shelvara
