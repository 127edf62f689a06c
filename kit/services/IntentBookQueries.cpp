#include "kit/services/IntentBookQueries.h"

#include "kit/model/NaturalOrder.h"
#include "kit/services/FilterService.h"
#include "platform/dispatch/DispatchQueue.h"

#include <algorithm>

namespace shelvara {

void IntentBookQueries::lookup(LocalBookRepository& repository, const QString& identifier,
                               std::optional<int> skip, Lookup completion) {
    repository.fetch(identifies(identifier).page(1, skip.value_or(0)),
                     [completion = std::move(completion)](platform::Result<QList<Book>> books) {
                         if (!books || books->isEmpty())
                             completion(std::nullopt);
                         else
                             completion(books->front());
                     });
}

BookListRequest IntentBookQueries::identifies(const QString& identifier) {
    return BookListRequest(FilterService().filter(identifier));
}

void IntentBookQueries::choices(LocalBookRepository& repository, Choices completion) {
    // The store hands the books over unsorted; they are put in title order here, with each title prepared
    // once instead of on every comparison (the same order as sorting with titleOrder).
    repository.fetchLite(BookListRequest(), [completion = std::move(completion)](
                                                platform::Result<QList<BookLite>> books) mutable {
        if (books)
            sortByTitle(*books);
        platform::DispatchQueue::main().async(
            [completion = std::move(completion), books = std::move(books)] { completion(books); });
    });
}

bool IntentBookQueries::titleOrder(const BookLite& left, const BookLite& right) {
    if (!left.title())
        return false;
    if (!right.title())
        return true;
    return NaturalOrder::lessThan(*left.title(), *right.title());
}

void IntentBookQueries::sortByTitle(QList<BookLite>& books) {
    // Untitled books move behind the titled ones, keeping their order; the titled ones are sorted.
    const auto firstUntitled = std::stable_partition(
        books.begin(), books.end(), [](const BookLite& book) { return book.title().has_value(); });
    QList<BookLite> titled(books.begin(), firstUntitled);
    NaturalOrder::sort(titled, [](const BookLite& book) { return *book.title(); });
    std::move(titled.begin(), titled.end(), books.begin());
}

} // namespace shelvara
