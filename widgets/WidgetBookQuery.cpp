#include "widgets/WidgetBookQuery.h"

#include "kit/services/FilterService.h"

namespace shelvara {

void WidgetBookQuery::fetch(const std::shared_ptr<LocalBookRepository>& repository,
                            const BookSelectionIntent& configuration,
                            std::function<void(std::optional<Book>)> completion) {
    BookListRequest latest;
    latest.ordered(BookListRequest::Order::latestUpdate).page(1);
    // A chosen book is looked for even when its identifier is blank: such an identifier matches nothing,
    // so the widget shows its stand-by entry rather than some other book.
    if (configuration.book && configuration.book->identifier)
        latest.books.push_back(FilterService().filter(*configuration.book->identifier));
    // One read, limited in the store to the newest matching record.
    repository->fetch(latest, [completion = std::move(completion)](platform::Result<QList<Book>> books) {
        if (!books || books->isEmpty()) {
            completion(std::nullopt);
            return;
        }
        completion(books->first());
    });
}

} // namespace shelvara
