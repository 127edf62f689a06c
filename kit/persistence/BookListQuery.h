#pragma once
// A book list's fetch run by the store: the library filter, the search text and the sort rules of a list
// (as FilterService makes them: BookListFilter, BookListSort) turned into conditions and order terms over the
// books' kept keys and search text (BookIndex), with every outside value a bound parameter, so that the
// store counts, orders and cuts the page itself. It gives exactly the books, in exactly the order, that the
// same fetch gives in memory (the filter, the search, the comparator's stable sort of the store's order).
// Where it cannot — a filter or an order it does not know, a key that cannot be kept exactly, legacy name
// lists, a text the store would compare otherwise than the filter — make() or apply() says so, and the fetch
// runs in memory.

#include "kit/model/Filter.h"
#include "kit/model/Sort.h"
#include "kit/persistence/LocalBookRepository.h"
#include "platform/store/FetchRequest.h"

#include <QList>
#include <QString>
#include <optional>

namespace platform {
class ManagedObjectContext;
}

namespace shelvara {

class BookListQuery {
public:
    // The query of a filter and an order (either may be empty); none when one of them is not a list's.
    static std::optional<BookListQuery> make(const LocalBookRepository::BookFilter& filter,
                                             const LocalBookRepository::BookSort& sort);

    // Adds the conditions and the order terms to a request for books. False when the stored books do not
    // allow it (a key kept inexactly, legacy name lists the filter would read). On the context's queue.
    platform::Result<bool> apply(platform::FetchRequest& request, platform::ManagedObjectContext& context) const;

private:
    platform::Result<bool> applyFilter(const Filter& filter, platform::FetchRequest& request,
                                       platform::ManagedObjectContext& context) const;
    void applySearch(platform::FetchRequest& request) const;
    void applyOrder(platform::FetchRequest& request) const;

    std::optional<Filter> m_filter;
    std::optional<QString> m_search;
    QList<Sort> m_rules;
};

} // namespace shelvara
