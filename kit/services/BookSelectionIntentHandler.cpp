/*
 * Turns stored books into the short items a picker lists, and turns the picked item back into a
 * full book. An item carries just an identifier and a display text, so handle reads the book from
 * the repository again instead of relying on what the list showed. A failed read of the list is
 * passed on as an error, while a book that the lookup does not find becomes a failure response.
 */
#include "kit/services/BookSelectionIntentHandler.h"

#include "kit/services/INBookConversion.h"
#include "kit/services/IntentBookQueries.h"
#include "platform/dispatch/DispatchQueue.h"

namespace shelvara {

BookSelectionIntentHandler::BookSelectionIntentHandler(
    std::shared_ptr<LocalBookRepository> localBookRepository, UserCalendar calendar)
    : m_localBookRepository(std::move(localBookRepository)), m_calendar(std::move(calendar)) {}

// The dash replaces a missing title; a title that is present but empty passes through unchanged.
INBookIdentifier BookSelectionIntentHandler::makeChoice(const BookLite& book) {
    return INBookIdentifier(book.id(), book.title().value_or(u"-"_qs));
}

// Accepts a chosen book without asking the store whether it still exists: a book deleted since
// then comes to light in handle, whose lookup finds nothing.
void BookSelectionIntentHandler::resolveBook(const BookSelectionIntent& intent, BookResolution completion) {
    if (intent.book)
        completion(INBookIdentifierResolutionResult::success(*intent.book));
    else
        completion(INBookIdentifierResolutionResult::confirmationRequired(std::nullopt));
}

void BookSelectionIntentHandler::provideBookOptionsCollection(const BookSelectionIntent&,
                                                              BookOptionsCollection completion) {
    IntentBookQueries::choices(*m_localBookRepository,
                               [completion = std::move(completion)](platform::Result<QList<BookLite>> books) {
                                   if (!books) {
                                       completion(platform::fail(books.error()));
                                       return;
                                   }
                                   QList<INBookIdentifier> items;
                                   items.reserve(books->size());
                                   for (const BookLite& book : *books)
                                       items.append(makeChoice(book));
                                   completion(INObjectCollection<INBookIdentifier>(std::move(items)));
                               });
}

void BookSelectionIntentHandler::handle(const BookSelectionIntent& intent, Completion completion) {
    // Both optionals are tested before the lookup dereferences them. This failure is answered
    // within the call itself, before anything is queued.
    if (!intent.book || !intent.book->identifier) {
        completion(BookSelectionIntentResponse(IntentResponseCode::failure));
        return;
    }
    // The answer needs only the calendar, not the handler: it is copied into the chain.
    IntentBookQueries::lookup(
        *m_localBookRepository, *intent.book->identifier, std::nullopt,
        [calendar = m_calendar, completion = std::move(completion)](std::optional<Book> book) {
            platform::DispatchQueue::main().async([calendar, completion, book = std::move(book)] {
                if (!book)
                    completion(BookSelectionIntentResponse(IntentResponseCode::failure));
                else
                    completion(BookSelectionIntentResponse::success(makeINBook(*book, calendar)));
            });
        });
}

} // namespace shelvara
