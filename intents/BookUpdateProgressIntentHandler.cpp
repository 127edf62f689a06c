/*
 * Checks a reached page and records it in the store together with the change of read status it
 * causes. The resolve step works only on the request's own values, whereas handling goes through a
 * single recordPage call. That call is given three things: how to find the book, the reading to
 * record, and a callback that checks the page against the stored book and then has moveReadStatus
 * edit it. The save announcement and the answer follow from the result of that call.
 */
#include "intents/BookUpdateProgressIntentHandler.h"

#include "intents/IntentBookChoices.h"
#include "kit/services/IntentBookQueries.h"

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

// The missing page count is tested before the page's sign, so page -1 of a book without a count
// gets noPageCount. With 412 pages, 0 and 412 succeed and 500 is greater than the maximum. A
// success does not bind the later handling, which compares with the stored count instead.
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
    // The page and the moment are each taken once, so the reading record and any dates filled in
    // on the book carry the same time.
    const qint64 page = *intent.page;
    const QDateTime now = m_calendar.now();
    LocalBookRepository::PageReading reading;
    reading.page = double(page);
    reading.now = now;
    // The calendar is captured by value, so the test does not depend on this handler still
    // existing when the store runs it.
    reading.isToday = [calendar = m_calendar](const QDateTime& date) { return calendar.isDateInToday(date); };
    m_localBookRepository->recordPage(
        IntentBookQueries::identifies(*intent.book->id), std::move(reading),
        [page, now](Book& book) -> platform::Result<bool> {
            // A page past the stored count would store progress beyond the book's end, whatever page count
            // the request's own book claims.
            if (book.pageCount && page > *book.pageCount)
                return platform::fail(platform::Error::generic(u"the page is past the book's end"_qs));
            return moveReadStatus(book, page, now);
        },
        [didSave = m_didSave,
         completion = std::move(completion)](platform::Result<LocalBookRepository::RecordedPage> recorded) {
            if (!recorded) {
                completion(BookUpdateProgressIntentResponse(IntentResponseCode::failure));
                return;
            }
            // The announcement comes before the answer, so whoever receives the answer can rely on
            // the save having been announced already.
            didSave();
            completion(BookUpdateProgressIntentResponse(IntentResponseCode::success));
        });
}

// With 412 pages and a book not yet started, page 120 makes it reading and sets the start date;
// page 412 makes it read at once and sets both dates. Without a page count no page is the last
// one, so the book can only become reading. Dates already present are kept.
bool BookUpdateProgressIntentHandler::moveReadStatus(Book& book, qint64 page, const QDateTime& now) {
    const bool lastPage = book.pageCount && page == *book.pageCount;
    if (book.readStatus != ReadStatus::reading && !lastPage) {
        book.readStatus = ReadStatus::reading;
        if (!book.startReadingDate)
            book.startReadingDate = now;
        return true;
    }
    // Reached when the book is already being read or the page is the last one. A book already read
    // that reports its last page again matches neither branch and stays unchanged.
    if (book.readStatus != ReadStatus::read && lastPage) {
        book.readStatus = ReadStatus::read;
        if (!book.startReadingDate)
            book.startReadingDate = now;
        if (!book.endReadingDate)
            book.endReadingDate = now;
        return true;
    }
    // The status stays; the reading record alone is written.
    return false;
}

} // namespace shelvara
