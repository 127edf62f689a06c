#pragma once
// The identity predicate of a book, built here only: "id == %@ OR isbn10 == %@ OR isbn13 == %@ OR
// googleId == %@ OR goodreadsId == %@" with one identifier in all five places, or the same with IN and a
// list of identifiers. FilterService hands these predicates out, the book repository finds a book's stored
// record with the first, and the catalogues find the stored copies of the books they found with the second.

#include "platform/store/Predicate.h"

#include <QString>
#include <QStringList>

namespace shelvara {

platform::Predicate bookIdentityPredicate(const QString& id);
// One identifier gives the equality form above.
platform::Predicate bookIdentityPredicate(const QStringList& ids);

} // namespace shelvara
