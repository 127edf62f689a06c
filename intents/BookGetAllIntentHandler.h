#pragma once
// Answers the request for every stored book: the books in title order as INBook values, on the main queue.

#include "kit/model/BookGetAllIntentHandling.h"
#include "kit/persistence/LocalBookRepository.h"
#include "kit/services/UserCalendar.h"

#include <memory>

namespace shelvara {

class BookGetAllIntentHandler : public BookGetAllIntentHandling {
public:
    explicit BookGetAllIntentHandler(std::shared_ptr<LocalBookRepository> localBookRepository,
                                     UserCalendar calendar = UserCalendar());

    void handle(const BookGetAllIntent& intent, Completion completion) override;

private:
    std::shared_ptr<LocalBookRepository> m_localBookRepository;
    UserCalendar m_calendar;
};

} // namespace shelvara
