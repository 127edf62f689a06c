#pragma once
// Answers the request to pick a book, which also configures the desktop widgets: the stored books as
// choices (identifier the book's id, display string its title or "-"), and the chosen book, looked up by
// its identifier and answered as a full INBook. Answers and choices arrive on the main queue.

#include "kit/model/BookSelectionIntentHandling.h"
#include "kit/persistence/LocalBookRepository.h"
#include "kit/services/UserCalendar.h"

#include <memory>

namespace shelvara {

class BookSelectionIntentHandler : public BookSelectionIntentHandling {
public:
    BookSelectionIntentHandler(std::shared_ptr<LocalBookRepository> localBookRepository,
                               UserCalendar calendar = UserCalendar());

    void resolveBook(const BookSelectionIntent& intent, BookResolution completion) override;
    void provideBookOptionsCollection(const BookSelectionIntent& intent,
                                      BookOptionsCollection completion) override;
    void handle(const BookSelectionIntent& intent, Completion completion) override;

    // The choice item of a stored book.
    static INBookIdentifier makeChoice(const BookLite& book);

private:
    std::shared_ptr<LocalBookRepository> m_localBookRepository;
    UserCalendar m_calendar;
};

} // namespace shelvara
