/*
 * Settles the parameters of an add-quote request, lists the books to choose from and carries the
 * request out. The resolve methods answer at once from the request alone, while handle answers an
 * incomplete request at once and any other from the callback of the repository's write.
 */
#include "intents/BookAddQuoteIntentHandler.h"

#include "intents/IntentBookChoices.h"
#include "kit/services/IntentBookQueries.h"

namespace shelvara {

BookAddQuoteIntentHandler::BookAddQuoteIntentHandler(std::shared_ptr<LocalBookRepository> localBookRepository,
                                                     UserCalendar calendar,
                                                     IntentSaveAnnouncement::Announce didSave)
    : m_localBookRepository(std::move(localBookRepository)), m_calendar(std::move(calendar)),
      m_didSave(std::move(didSave)) {}

void BookAddQuoteIntentHandler::resolveBook(const BookAddQuoteIntent& intent, BookResolution completion) {
    // With no book given, the confirmation request carries no candidate.
    if (intent.book)
        completion(INBookResolutionResult::success(*intent.book));
    else
        completion(INBookResolutionResult::confirmationRequired(std::nullopt));
}

void BookAddQuoteIntentHandler::resolveQuote(const BookAddQuoteIntent& intent,
                                             std::function<void(INStringResolutionResult)> completion) {
    // A quote is accepted only together with a book: a quote without one is unsupported here,
    // though resolveBook merely asks for confirmation.
    if (intent.quote && intent.book)
        completion(INStringResolutionResult::success(*intent.quote));
    else
        completion(INStringResolutionResult::unsupported());
}

void BookAddQuoteIntentHandler::provideBookOptionsCollection(const BookAddQuoteIntent&,
                                                             BookOptionsCollection completion) {
    IntentBookChoices::books(*m_localBookRepository, m_calendar, std::move(completion));
}

void BookAddQuoteIntentHandler::handle(const BookAddQuoteIntent& intent, Completion completion) {
    // The id is itself optional, so a book that resolveBook accepted can still fail here. This
    // test must precede the dereferences below.
    if (!intent.book || !intent.book->id || !intent.quote) {
        completion(BookAddQuoteIntentResponse(IntentResponseCode::failure));
        return;
    }
    // The quote is appended to the book as stored when the store is locked for the write: quotes other
    // programs add meanwhile are kept.
    m_localBookRepository->modify(
        IntentBookQueries::identifies(*intent.book->id).page(1),
        [quote = *intent.quote](Book& book) -> platform::Result<bool> {
            // No check for an equal quote: adding the same one twice stores two entries.
            book.quoteList.append(quote);
            return true;
        },
        [didSave = m_didSave,
         completion = std::move(completion)](platform::Result<LocalBookRepository::ChangedBooks> changed) {
            // A write can succeed without changing a book; the empty list then counts as failure
            // and nothing is announced.
            if (!changed || changed->books.isEmpty()) {
                completion(BookAddQuoteIntentResponse(IntentResponseCode::failure));
                return;
            }
            didSave();
            completion(BookAddQuoteIntentResponse(IntentResponseCode::success));
        });
}

} // namespace shelvara
