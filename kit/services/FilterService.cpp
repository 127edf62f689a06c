#include "kit/services/FilterService.h"

#include "kit/model/ReadStatus.h"
#include "kit/model/TextHelpers.h"
#include "kit/persistence/BookIdentity.h"
#include "kit/persistence/BookListFilter.h"
#include "kit/persistence/BookListSort.h"
#include "kit/persistence/BookSearch.h"
#include "kit/services/BookSortComparator.h"
#include "kit/services/LibraryFilter.h"

#include <algorithm>

namespace shelvara {

using platform::Predicate;

namespace {

bool isBlank(const QString& text) {
    return TextHelpers::trimmed(text).isEmpty();
}

} // namespace

Predicate FilterService::filter(BookState state) const {
    return Predicate::equal(u"state"_qs, rawValue(state));
}

Predicate FilterService::filterSeriesId(const QString& seriesId) const {
    // Membership of the series identifier in a one-element list: an equality test, never a substring test.
    return Predicate::equal(u"series.id"_qs, seriesId);
}

Predicate FilterService::filter(const Contact& contact) const {
    return Predicate::equal(u"loanedList.id"_qs, contact.id());
}

Predicate FilterService::filter(const BookListType& listType) const {
    switch (listType.kind()) {
    case BookListType::Kind::tag:
        return Predicate::equal(u"tagList.id"_qs, listType.id());
    case BookListType::Kind::series:
        return filterSeriesId(listType.id());
    case BookListType::Kind::library:
        return filter(BookState::library);
    case BookListType::Kind::wishlist:
        return filter(BookState::wishlist);
    case BookListType::Kind::toRead:
        return Predicate::equal(u"readStatus"_qs, rawValue(ReadStatus::toRead));
    case BookListType::Kind::reading:
        return Predicate::equal(u"readStatus"_qs, rawValue(ReadStatus::reading));
    case BookListType::Kind::read:
        return Predicate::equal(u"readStatus"_qs, rawValue(ReadStatus::read));
    }
    return Predicate::falsePredicate();
}

Predicate FilterService::filter(const QString& id) const {
    if (isBlank(id))
        return Predicate::falsePredicate();
    return bookIdentityPredicate(id);
}

Predicate FilterService::filter(const QStringList& ids) const {
    QStringList usable;
    for (const QString& id : ids) {
        if (!isBlank(id))
            usable.append(id);
    }
    if (usable.isEmpty())
        return Predicate::falsePredicate();
    return bookIdentityPredicate(usable);
}

QList<Contact> FilterService::filter(const QList<Contact>& contacts,
                                     const std::optional<QString>& bySearch) const {
    if (!bySearch || bySearch->isEmpty())
        return contacts;
    const QString search = TextHelpers::lowercased(*bySearch);
    const auto contains = [&search](const std::optional<QString>& text) {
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
        if (x.associatedBooksCount() != y.associatedBooksCount())
            return x.associatedBooksCount() > y.associatedBooksCount();
        return TextHelpers::compareNumeric(name(x), name(y)) < 0;
    });
    return sorted;
}

FilterService::BookSort FilterService::sort(const QList<Sort>& sort) const {
    if (sort.isEmpty())
        return {}; // no rule keeps the fetched order
    // Saying which rules it follows lets the repository have the store sort by the kept keys.
    return BookListSort(sort, [comparator = BookSortComparator(sort)](std::vector<std::shared_ptr<CDBook>>& books,
                                                                      size_t needed) {
        comparator.sort(books, needed);
    });
}

FilterService::BookFilter FilterService::filter(const std::optional<Filter>& filter,
                                                const std::optional<QString>& search) const {
    LibraryFilter test(filter, search);
    // No test at all lets the repository read only the rows of the page it returns.
    if (test.passesEverything())
        return {};
    // Saying what it tests lets the repository have the store find the books.
    return BookListFilter(filter, search, std::move(test));
}

FilterService::BookValueFilter FilterService::filterSearch(const std::optional<QString>& search) const {
    const BookSearch query(search);
    if (!query.isActive())
        return [](const Book&) { return false; };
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
