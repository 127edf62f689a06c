#pragma once
// The stored books offered for the book parameter of the modify-details, update-progress and add-quote
// requests: title order, each as an INBook; the repository's error when the fetch fails. On the main queue.

#include "kit/model/INBook.h"
#include "kit/model/INObjectCollection.h"
#include "kit/persistence/LocalBookRepository.h"
#include "kit/services/UserCalendar.h"
#include "platform/core/Error.h"

#include <functional>

namespace shelvara {

class IntentBookChoices {
public:
    using Completion = std::function<void(platform::Result<INObjectCollection<INBook>>)>;

    static void books(LocalBookRepository& repository, const UserCalendar& calendar, Completion completion);
};

} // namespace shelvara
