/*
 * Describes which books a request wants, and filters or orders contacts and book values that are
 * already in memory. The selection methods only pass their argument to a factory of
 * BookListRequest::Books and fetch nothing themselves. The contact methods work on the list they
 * are given, while filterSearch hands back a predicate for the caller to apply to one book at a
 * time. No state is kept between calls, so they can be made in any order.
 */
#include "kit/services/FilterService.h"

#include "kit/model/ReadStatus.h"
#include "kit/model/TextHelpers.h"
#include "kit/persistence/BookSearch.h"

#include <algorithm>

namespace shelvara {

FilterService::Books FilterService::filter(BookState state) const {
    return Books::inStates({state});
}

FilterService::Books FilterService::filterSeriesId(const QString& seriesId) const {
    return Books::ofSeries(seriesId);
}

FilterService::Books FilterService::filter(const Contact& contact) const {
    return Books::lentTo(contact.id());
}

FilterService::Books FilterService::filter(const BookListType& listType) const {
    return Books::list(listType);
}

// Wraps the identifier in a list of one, so that a single identifier and several follow the same
// matching rule.
FilterService::Books FilterService::filter(const QString& id) const {
    return Books::identifiedBy({id});
}

FilterService::Books FilterService::filter(const QStringList& ids) const {
    return Books::identifiedBy(ids);
}

QList<Contact> FilterService::filter(const QList<Contact>& contacts,
                                     const std::optional<QString>& bySearch) const {
    if (!bySearch || bySearch->isEmpty())
        return contacts;
    // Lower-cased once, ahead of the loop; the names are lower-cased as they are compared, so
    // "ANN" finds "Joanne".
    const QString search = TextHelpers::lowercased(*bySearch);
    const auto contains = [&search](const std::optional<QString>& text) {
        // An absent name or surname is no match, so a contact with neither is dropped by any
        // non-empty search.
        return text && TextHelpers::lowercased(*text).contains(search);
    };
    QList<Contact> kept;
    for (const Contact& contact : contacts) {
        if (contains(contact.name()) || contains(contact.surname()))
            kept.append(contact);
    }
    return kept;
}

QList<Contact> FilterService::sort(const QList<Contact>& contacts) const {
    QList<Contact> sorted = contacts;
    // An absent name counts as the empty string on both sides, so that the order is a strict weak one.
    const auto name = [](const Contact& contact) {
        return TextHelpers::lowercased(contact.name().value_or(QString()));
    };
    std::stable_sort(sorted.begin(), sorted.end(), [&name](const Contact& x, const Contact& y) {
        // The count decides first and the name only breaks ties: a contact with 3 books precedes
        // one with 1 whatever their names, while at equal counts "box 2" precedes "Box 10".
        if (x.associatedBooksCount() != y.associatedBooksCount())
            return x.associatedBooksCount() > y.associatedBooksCount();
        return TextHelpers::compareNumeric(name(x), name(y)) < 0;
    });
    return sorted;
}

QList<Sort> FilterService::sort(const QList<Sort>& sort) const {
    return sort;
}

BookListRequest::Narrowing FilterService::filter(const std::optional<Filter>& filter,
                                                 const std::optional<QString>& search) const {
    return {filter, search};
}

FilterService::BookValueFilter FilterService::filterSearch(const std::optional<QString>& search) const {
    const BookSearch query(search);
    if (!query.isActive())
        return [](const Book&) { return false; };
    // The query is captured by value because the returned filter outlives this call. matches()
    // asks the inner lambda about single fields and combines the answers itself.
    return [query](const Book& book) {
        return query.matches([&](BookSearch::Field field) {
            using Field = BookSearch::Field;
            const auto anyName = [&](const auto& list) {
                return std::any_of(list.cbegin(), list.cend(),
                                   [&](const auto& item) { return query.foundIn(item.name()); });
            };
            switch (field) {
            case Field::title:
                return book.title && query.foundIn(*book.title);
            case Field::authorsNameFirst: {
                const auto authors = book.authors();
                return authors && query.foundIn(*authors);
            }
            case Field::authorsSurnameFirst:
                return false; // book values are searched by the name-first form only
            case Field::tagNames:
                return anyName(book.tagList);
            case Field::seriesName:
                return book.series && query.foundIn(book.series->name());
            case Field::personalComment:
                return book.personalComment && !book.personalComment->isEmpty() &&
                       query.foundIn(*book.personalComment);
            case Field::categoryNames:
                return anyName(book.categoryList);
            }
            return false;
        });
    };
}

} // namespace shelvara
