#pragma once
// A book list's fetch run by the store: the selection, the library filter, the search text and the sort rules
// of a request (BookListRequest) turned into predicates, conditions and order terms over the books' kept keys
// and search text (BookIndex), with every outside value a bound parameter, so that the store counts, orders
// and cuts the page itself. The one way the books of a list are read.

#include "kit/model/Filter.h"
#include "kit/model/Sort.h"
#include "kit/persistence/BookListRequest.h"
#include "platform/store/FetchRequest.h"
#include "platform/store/Predicate.h"
#include "platform/store/SortDescriptor.h"

#include <QList>
#include <QString>
#include <optional>
#include <vector>

namespace platform {
class ManagedObjectContext;
}

namespace shelvara {

class BookListQuery {
public:
    // How a search of three characters or more finds its books. A page of a search that many books match
    // walks the books in the list's order (an index) and tests each one's search text until the page is
    // full; a search few books match takes them from the full-text index and orders them. Either way the
    // same books in the same order.
    enum class SearchWay { estimated, fullText, inOrder };

    // The query of the request's filter, search and sort rules.
    explicit BookListQuery(const BookListRequest& request);

    // The store predicates of the books the request selects (every condition must hold), and its order
    // before the sort rules.
    static std::vector<platform::Predicate> predicates(const BookListRequest& request);
    static std::vector<platform::SortDescriptor> sortDescriptors(BookListRequest::Order order);
    static platform::Predicate predicate(const BookListRequest::Books& books);

    // Adds the conditions and the order terms to a request for books. On the context's queue.
    platform::VoidResult apply(platform::FetchRequest& request,
                               platform::ManagedObjectContext& context) const;
    // Whether the filter or the search leaves books out.
    bool narrows() const;
    // The way of the search; by an estimate of the matches unless set (tests compare the ways).
    void setSearchWay(SearchWay way) { m_searchWay = way; }

private:
    platform::VoidResult applyFilter(const Filter& filter, platform::FetchRequest& request,
                                     platform::ManagedObjectContext& context) const;
    platform::VoidResult applySearch(platform::FetchRequest& request,
                                     platform::ManagedObjectContext& context) const;
    // The way a search goes: walking the list's order, or through the full-text index, whose every match a
    // probe may have found already (their keys; none when it did not look for all).
    struct SearchPlan {
        bool inOrder = false;
        std::optional<std::vector<qint64>> matches;
    };
    // Walking the list's order when that finds the page sooner than the full-text index finds every match.
    platform::Result<SearchPlan> planSearch(const platform::FetchRequest& request, const QString& text,
                                            const QString& phrase,
                                            platform::ManagedObjectContext& context) const;
    void applyOrder(platform::FetchRequest& request) const;

    std::optional<Filter> m_filter;
    std::optional<QString> m_search;
    QList<Sort> m_rules;
    SearchWay m_searchWay = SearchWay::estimated;
};

} // namespace shelvara
