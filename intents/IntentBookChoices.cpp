/*
 * Fetches the stored books through IntentBookQueries and hands them on as request objects, in the
 * order received, or passes the fetch error on.
 */
#include "intents/IntentBookChoices.h"

#include "kit/services/INBookConversion.h"
#include "kit/services/IntentBookQueries.h"

namespace shelvara {

void IntentBookChoices::books(LocalBookRepository& repository, const UserCalendar& calendar,
                              Completion completion) {
    // The calendar is copied into the callback because the caller's reference may be gone when the
    // books arrive.
    IntentBookQueries::choices(
        repository, [calendar, completion = std::move(completion)](platform::Result<QList<BookLite>> books) {
            if (!books) {
                completion(platform::fail(books.error()));
                return;
            }
            QList<INBook> items;
            items.reserve(books->size());
            for (const BookLite& book : *books)
                items.append(makeINBookFromLite(book, calendar));
            completion(INObjectCollection<INBook>(std::move(items)));
        });
}

} // namespace shelvara
