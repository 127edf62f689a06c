/*
 * Answers with the full list of books that IntentBookChoices delivers, unpacked from its
 * collection into the response.
 */
#include "intents/BookGetAllIntentHandler.h"

#include "intents/IntentBookChoices.h"

namespace shelvara {

BookGetAllIntentHandler::BookGetAllIntentHandler(std::shared_ptr<LocalBookRepository> localBookRepository,
                                                 UserCalendar calendar)
    : m_localBookRepository(std::move(localBookRepository)), m_calendar(std::move(calendar)) {}

void BookGetAllIntentHandler::handle(const BookGetAllIntent&, Completion completion) {
    // The callback captures only the completion, so answering does not touch the handler's
    // members.
    IntentBookChoices::books(
        *m_localBookRepository, m_calendar,
        [completion = std::move(completion)](platform::Result<INObjectCollection<INBook>> books) {
            // Only a failed read is a failure; an empty collection still answers success, with an
            // empty list.
            if (!books) {
                completion(BookGetAllIntentResponse(IntentResponseCode::failure));
                return;
            }
            BookGetAllIntentResponse response(IntentResponseCode::success);
            response.books = books->allItems();
            completion(std::move(response));
        });
}

} // namespace shelvara
