#include "widgets/WidgetBookQuery.h"

#include "kit/services/FilterService.h"

namespace shelvara {

namespace {

std::vector<platform::SortDescriptor> latestFirst() {
    return {platform::SortDescriptor(QStringLiteral("updatedAt"), false)};
}

} // namespace

void WidgetBookQuery::fetch(const std::shared_ptr<LocalBookRepository>& repository,
                            const BookSelectionIntent& configuration,
                            std::function<void(std::optional<Book>)> completion) {
    std::vector<platform::Predicate> predicates;
    // A chosen book is looked for even when its identifier is blank: such an identifier matches nothing,
    // so the widget shows its stand-by entry rather than some other book.
    if (configuration.book && configuration.book->identifier)
        predicates.push_back(FilterService().filter(*configuration.book->identifier));
    // The full fetch merges duplicate records, so it reads every matching row before it keeps one: on a
    // large library the newest matching record is first found by a light fetch limited in the store, and
    // then read whole, merged with the records that share its identifier.
    repository->fetchLite(
        std::move(predicates), latestFirst(), {}, {}, 1, std::nullopt,
        [repository, completion = std::move(completion)](platform::Result<QList<BookLite>> found) {
            if (!found || found->isEmpty()) {
                completion(std::nullopt);
                return;
            }
            std::vector<platform::Predicate> sameRecord{
                platform::Predicate::equal(QStringLiteral("id"), found->first().id())};
            repository->fetch(std::move(sameRecord), latestFirst(), {}, {}, 1, std::nullopt,
                              [completion](platform::Result<QList<Book>> books) {
                                  if (!books || books->isEmpty()) {
                                      completion(std::nullopt);
                                      return;
                                  }
                                  completion(books->first());
                              });
        });
}

} // namespace shelvara
