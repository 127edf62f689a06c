#pragma once
// The identity predicate of a book: "id == %@ OR isbn10 == %@ OR isbn13 == %@ OR googleId == %@ OR
// goodreadsId == %@", the one identifier in all five places. FilterService::filter(id:) hands out this
// predicate, and the book repository finds a book's stored record with it.

#include "platform/store/Predicate.h"

#include <QString>

namespace shelvara {

platform::Predicate bookIdentityPredicate(const QString& id);

} // namespace shelvara
