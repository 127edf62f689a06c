#pragma once
// Answers the request to add a quote to a book: finds the book by the id property of the request's book,
// appends the quote as it is, saves and announces the save. Offers the stored books as choices.

#include "intents/IntentSaveAnnouncement.h"
#include "kit/model/BookAddQuoteIntentHandling.h"
#include "kit/persistence/LocalBookRepository.h"
#include "kit/services/UserCalendar.h"

#include <memory>

namespace shelvara {

class BookAddQuoteIntentHandler : public BookAddQuoteIntentHandling,
                                  public std::enable_shared_from_this<BookAddQuoteIntentHandler> {
public:
    explicit BookAddQuoteIntentHandler(
        std::shared_ptr<LocalBookRepository> localBookRepository, UserCalendar calendar = UserCalendar(),
        IntentSaveAnnouncement::Announce didSave = IntentSaveAnnouncement::post);

    void resolveBook(const BookAddQuoteIntent& intent, BookResolution completion) override;
    void resolveQuote(const BookAddQuoteIntent& intent,
                      std::function<void(INStringResolutionResult)> completion) override;
    void provideBookOptionsCollection(const BookAddQuoteIntent& intent,
                                      BookOptionsCollection completion) override;
    // Appends the quote to the book as stored at the moment of the write, under the store's write lock,
    // so that quotes and other changes saved meanwhile by any program are kept.
    void handle(const BookAddQuoteIntent& intent, Completion completion) override;

private:
    std::shared_ptr<LocalBookRepository> m_localBookRepository;
    UserCalendar m_calendar;
    IntentSaveAnnouncement::Announce m_didSave;
};

} // namespace shelvara
