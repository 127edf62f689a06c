#include "kit/persistence/BookIdentity.h"

namespace shelvara {

platform::Predicate bookIdentityPredicate(const QString& id) {
    using platform::Predicate;
    return Predicate::orPredicate({Predicate::equal(u"id"_qs, id), Predicate::equal(u"isbn10"_qs, id),
                                   Predicate::equal(u"isbn13"_qs, id), Predicate::equal(u"googleId"_qs, id),
                                   Predicate::equal(u"goodreadsId"_qs, id)});
}

} // namespace shelvara
