#include "kit/persistence/BookIdentity.h"

#include "platform/store/SqlQueryBuilder.h"

#include <vector>

namespace shelvara {

namespace {

const QString identifierKeys[] = {u"id"_qs, u"isbn10"_qs, u"isbn13"_qs, u"googleId"_qs, u"goodreadsId"_qs};

} // namespace

platform::Predicate bookIdentityPredicate(const QString& id) {
    std::vector<platform::Predicate> alternatives;
    for (const QString& key : identifierKeys)
        alternatives.push_back(platform::Predicate::equal(key, id));
    return platform::Predicate::unionPredicate(alternatives);
}

platform::Predicate bookIdentityPredicate(const QStringList& ids) {
    if (ids.size() == 1)
        return bookIdentityPredicate(ids.first());
    std::vector<platform::Predicate> alternatives;
    for (const QString& key : identifierKeys)
        alternatives.push_back(platform::Predicate::in(key, ids));
    return platform::Predicate::unionPredicate(alternatives);
}

platform::SqlTerm bookIdentityCondition(const QString& id) {
    // IS, as the predicate compiles equality: the same rows match, and each search uses its column's index.
    // The text is the same for every identifier (a bulk insert asks it for every book): made once.
    static const QByteArray condition = []() -> QByteArray {
        QByteArray searches;
        for (const QString& key : identifierKeys) {
            if (!searches.isEmpty())
                searches += " UNION ALL ";
            searches += "SELECT Z_PK FROM \"CDBook\" WHERE \"" + key.toLatin1() + "\" IS ?";
        }
        return "t0.Z_PK = (SELECT min(Z_PK) FROM (" + searches + "))";
    }();
    return platform::SqlTerm{condition, std::vector<platform::SqlValue>(std::size(identifierKeys), id)};
}

platform::Result<platform::SqlTerm> bookIdentitiesCondition(const platform::EntityDescription& books,
                                                            const QStringList& ids) {
    return platform::SqlQueryBuilder::amongTexts(
        books, QStringList(std::begin(identifierKeys), std::end(identifierKeys)), ids);
}

} // namespace shelvara
