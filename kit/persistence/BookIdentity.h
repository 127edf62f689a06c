#pragma once
// The identity predicate of a book, built here only: the books whose id, isbn10, isbn13, googleId or
// goodreadsId equals the identifier (or, for a list, is one of the identifiers). FilterService hands these
// predicates out, the book repository finds a book's stored record with the first, and the catalogues find
// the stored copies of the books they found with the second. Both are unions (Predicate::unionPredicate):
// each identifier column is searched through its own index instead of reading every book.

#include "platform/core/Error.h"
#include "platform/store/EntityDescription.h"
#include "platform/store/Predicate.h"
#include "platform/store/SqlValue.h"

#include <QString>
#include <QStringList>

namespace shelvara {

platform::Predicate bookIdentityPredicate(const QString& id);
// A list of one identifier gives the equality form.
platform::Predicate bookIdentityPredicate(const QStringList& ids);

// A fetch condition on books (alias t0) that holds for the stored book with the lowest key among those the
// identity predicate of the identifier matches. Each identifier column is searched through its own index:
// as one OR, SQLite reads every book when a column holds mostly absent values (its statistics then promise
// no selective index), which made every look-up of a write cost a pass over the whole library.
platform::SqlTerm bookIdentityCondition(const QString& id);

// A fetch condition on books (alias t0) that holds for every stored book the identity predicate of the list
// matches: the same books, found faster for a long list (a batch of a bulk insert).
platform::Result<platform::SqlTerm> bookIdentitiesCondition(const platform::EntityDescription& books,
                                                            const QStringList& ids);

} // namespace shelvara
