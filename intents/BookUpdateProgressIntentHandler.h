#pragma once
// Answers the request to record the page reached in a book: checks the page against the book's page count,
// offers the stored books as choices, and when handling writes the day's reading record (continuing
// today's, or starting where the last one ended) and moves the read status: the last page makes the book
// read, any other page makes it a book being read. "Today" and "now" come from the calendar's clock.

#include "intents/IntentSaveAnnouncement.h"
#include "kit/model/BookUpdateProgressIntentHandling.h"
#include "kit/persistence/LocalBookRepository.h"
#include "kit/persistence/LocalProgressRepository.h"
#include "kit/services/UserCalendar.h"

#include <memory>

namespace shelvara {

class BookUpdateProgressIntentHandler : public BookUpdateProgressIntentHandling,
                                        public std::enable_shared_from_this<BookUpdateProgressIntentHandler> {
public:
    BookUpdateProgressIntentHandler(std::shared_ptr<LocalBookRepository> localBookRepository,
                                    std::shared_ptr<LocalProgressRepository> localProgressRepository,
                                    UserCalendar calendar = UserCalendar(),
                                    IntentSaveAnnouncement::Announce didSave = IntentSaveAnnouncement::post);

    void resolveBook(const BookUpdateProgressIntent& intent, BookResolution completion) override;
    // Against the page count of the request's own book: no page or book gives a plain unsupported result,
    // no page count reason 4, a negative page reason 1, a page past the count reason 2.
    void resolvePage(const BookUpdateProgressIntent& intent,
                     std::function<void(BookUpdateProgressPageResolutionResult)> completion) override;
    void provideBookOptionsCollection(const BookUpdateProgressIntent& intent,
                                      BookOptionsCollection completion) override;
    // The book is found by the id property of the request's book. A page below 0 or past the stored page
    // count answers failure and writes nothing. The day's reading record and the book's read status are
    // read and written under one write lock of the store (the record stays when the book cannot be
    // written, and failure is answered).
    void handle(const BookUpdateProgressIntent& intent, Completion completion) override;

    // The read status (and the reading dates it fills in) of a book read up to the page, at that moment;
    // false when the status stays.
    static bool moveReadStatus(Book& book, qint64 page, const QDateTime& now);

private:
    std::shared_ptr<LocalBookRepository> m_localBookRepository;
    std::shared_ptr<LocalProgressRepository> m_localProgressRepository;
    UserCalendar m_calendar;
    IntentSaveAnnouncement::Announce m_didSave;
};

} // namespace shelvara
