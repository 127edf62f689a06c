/*
 * Builds the conditions of a request and fills in the request itself. The factories pair a kind of
 * condition with the values it names. The setters return the same request so that calls chain, and
 * each replaces what an earlier call set.
 */
#include "kit/persistence/BookListRequest.h"

#include "kit/model/TextHelpers.h"

#include <algorithm>

namespace shelvara {

BookListRequest::Books BookListRequest::Books::inStates(QList<BookState> states) {
    QStringList values;
    for (BookState state : states)
        values.append(rawValue(state));
    return Books(Kind::state, std::move(values));
}

BookListRequest::Books BookListRequest::Books::list(BookListType listType) {
    Books books(Kind::list, {listType.id()});
    // Moved only after its id has been read for the values above.
    books.m_listType = std::move(listType);
    return books;
}

BookListRequest::Books BookListRequest::Books::identifiedBy(const QStringList& identifiers) {
    QStringList usable;
    for (const QString& identifier : identifiers)
        if (!TextHelpers::trimmed(identifier).isEmpty())
            usable.append(identifier);
    // The values {" ", "123"} leave "123", kept untrimmed; {" ", ""} leaves nothing and becomes
    // the condition that matches no book.
    if (usable.isEmpty())
        return none();
    return Books(Kind::identifiers, std::move(usable));
}

BookListRequest& BookListRequest::filtered(std::optional<Filter> newFilter,
                                           std::optional<QString> newSearch) {
    filter = std::move(newFilter);
    search = std::move(newSearch);
    return *this;
}

BookListRequest& BookListRequest::narrowed(Narrowing narrowing) {
    return filtered(std::move(narrowing.filter), std::move(narrowing.search));
}

BookListRequest& BookListRequest::sorted(QList<Sort> rules) {
    sort = std::move(rules);
    return *this;
}

BookListRequest& BookListRequest::ordered(Order newOrder) {
    order = newOrder;
    return *this;
}

BookListRequest& BookListRequest::page(std::optional<int> newLimit, int newOffset) {
    limit = newLimit;
    // A negative offset starts at the first book: -5 becomes 0. The limit is taken as given.
    offset = std::max(newOffset, 0);
    return *this;
}

} // namespace shelvara
