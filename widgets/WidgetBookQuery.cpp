#include "widgets/WidgetBookQuery.h"

#include "kit/services/FilterService.h"

namespace shelvara {

void WidgetBookQuery::fetch(LocalBookRepository& repository, const BookSelectionIntent& configuration,
                            std::function<void(std::optional<Book>)> completion) {
    std::vector<platform::Predicate> predicates;
    // A chosen book is looked for even when its identifier is blank: such an identifier matches nothing,
    // so the widget shows its stand-by entry rather than some other book.
    if (configuration.book && configuration.book->identifier)
        predicates.push_back(FilterService().filter(*configuration.book->identifier));
    std::vector<platform::SortDescriptor> sorts{platform::SortDescriptor(QStringLiteral("updatedAt"), false)};
    repository.fetch(std::move(predicates), std::move(sorts), {}, {}, 1, std::nullopt,
                     [completion = std::move(completion)](platform::Result<QList<Book>> books) {
                         if (!books || books->isEmpty()) {
                             completion(std::nullopt);
                             return;
                         }
                         completion(books->first());
                     });
}

} // namespace shelvara
