#pragma once
// The factory of the parts of book requests (which books, the filter and search, the sort rules) and of the
// search filters for book values and contacts. Stateless: any instance gives the same parts. The selection
// and contact operations are virtual so that tests and subclasses may replace them.

#include "kit/model/Book.h"
#include "kit/model/BookListType.h"
#include "kit/model/BookState.h"
#include "kit/model/Contact.h"
#include "kit/model/Filter.h"
#include "kit/model/Sort.h"
#include "kit/persistence/BookListRequest.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace shelvara {

class FilterService {
public:
    using Books = BookListRequest::Books;
    using BookValueFilter = std::function<bool(const Book&)>;

    FilterService() = default;
    virtual ~FilterService() = default;

    // The books whose state is that list's.
    virtual Books filter(BookState state) const;
    // The books whose series has exactly this identifier.
    virtual Books filterSeriesId(const QString& seriesId) const;
    // The books one of whose loan contacts is the contact (by identifier).
    virtual Books filter(const Contact& contact) const;
    // The books of a list: a tag's or a series' books by identifier (the name plays no part), the library
    // or the wishlist by state, a reading-status list by readStatus alone, whatever the state.
    virtual Books filter(const BookListType& listType) const;
    // The book identity condition (BookIdentity): the books one of whose five identifiers (id, isbn10,
    // isbn13, googleId, goodreadsId) equals it. An empty (or blank) identifier matches nothing, so that a
    // link or request without an identifier never opens some book that happens to have an empty identifier.
    virtual Books filter(const QString& id) const;
    // The book identity condition of a list: the books one of whose identifiers is in the list. Empty (or
    // blank) identifiers are ignored; a list without any other matches nothing.
    virtual Books filter(const QStringList& ids) const;
    // The contacts, in input order, whose lower-cased name or surname contains the lower-cased search; an
    // absent or empty search keeps all.
    virtual QList<Contact> filter(const QList<Contact>& contacts,
                                  const std::optional<QString>& bySearch) const;
    // Contacts with more lent books first; equal counts by lower-cased name (digit runs by value, an absent
    // name counting as empty); ties keep their input order.
    virtual QList<Contact> sort(const QList<Contact>& contacts) const;

    // The order of a book list under its rules, the first rule deciding first, stable: books without a
    // rule's key follow the books with it in either direction; an empty rule list orders nothing, so the
    // fetched order stands.
    QList<Sort> sort(const QList<Sort>& sort) const;
    // The library filter and the search text of a request. An absent or empty search lets every book
    // through.
    BookListRequest::Narrowing filter(const std::optional<Filter>& filter,
                                      const std::optional<QString>& search) const;
    // The library search (BookSearch) over book values, without the surname-first form of the authors. An
    // absent or empty search lets no book through.
    BookValueFilter filterSearch(const std::optional<QString>& search) const;
};

} // namespace shelvara
