#pragma once
// The identity predicate of a book, built here only: the books whose id, isbn10, isbn13, googleId or
// goodreadsId equals the identifier (or, for a list, is one of the identifiers). FilterService hands these
// predicates out, the book repository finds a book's stored record with the first, and the catalogues find
// the stored copies of the books they found with the second.

#include "platform/store/Predicate.h"

#include <QString>
#include <QStringList>

namespace shelvara {

platform::Predicate bookIdentityPredicate(const QString& id);
// A list of one identifier gives the equality form.
platform::Predicate bookIdentityPredicate(const QStringList& ids);

} // namespace shelvara
