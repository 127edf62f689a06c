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
    if (intent.book)
        completion(INBookResolutionResult::success(*intent.book));
    else
        completion(INBookResolutionResult::confirmationRequired(std::nullopt));
}

void BookAddQuoteIntentHandler::resolveQuote(const BookAddQuoteIntent& intent,
                                             std::function<void(INStringResolutionResult)> completion) {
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
    if (!intent.book || !intent.book->id || !intent.quote) {
        completion(BookAddQuoteIntentResponse(IntentResponseCode::failure));
        return;
    }
    std::weak_ptr<BookAddQuoteIntentHandler> weak = weak_from_this();
    IntentBookQueries::lookup(
        *m_localBookRepository, *intent.book->id, 0,
        [weak, quote = *intent.quote, completion = std::move(completion)](std::optional<Book> book) mutable {
            if (!book) {
                completion(BookAddQuoteIntentResponse(IntentResponseCode::failure));
                return;
            }
            auto self = weak.lock();
            if (!self)
                return;
            book->quoteList.append(quote);
            self->m_localBookRepository->update(
                *book, [didSave = self->m_didSave,
                        completion = std::move(completion)](platform::Result<bool> saved) {
                    if (!saved) {
                        completion(BookAddQuoteIntentResponse(IntentResponseCode::failure));
                        return;
                    }
                    didSave();
                    completion(BookAddQuoteIntentResponse(IntentResponseCode::success));
                });
        });
}

} // namespace shelvara
