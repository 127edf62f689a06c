#include "kit/persistence/BookIdentity.h"

#include <vector>

namespace shelvara {

namespace {

const QString identifierKeys[] = {u"id"_qs, u"isbn10"_qs, u"isbn13"_qs, u"googleId"_qs, u"goodreadsId"_qs};

} // namespace

platform::Predicate bookIdentityPredicate(const QString& id) {
    std::vector<platform::Predicate> alternatives;
    for (const QString& key : identifierKeys)
        alternatives.push_back(platform::Predicate::equal(key, id));
    return platform::Predicate::orPredicate(alternatives);
}

platform::Predicate bookIdentityPredicate(const QStringList& ids) {
    if (ids.size() == 1)
        return bookIdentityPredicate(ids.first());
    std::vector<platform::Predicate> alternatives;
    for (const QString& key : identifierKeys)
        alternatives.push_back(platform::Predicate::in(key, ids));
    return platform::Predicate::orPredicate(alternatives);
}

} // namespace shelvara
