/*
 * Maps each store to its raw text through a switch, and maps text back by trying every store in
 * allAmazonAffiliateIds, so the strings are written down once. A new store needs an enumerator, a
 * case here and an entry in that array; without the entry the reverse lookup cannot find it.
 */
#include "kit/remote/AmazonAffiliateId.h"

namespace shelvara {

QString rawValue(AmazonAffiliateId store) {
    switch (store) {
    case AmazonAffiliateId::amazonAfiliateIdUS:
        return QStringLiteral("Amzn_AfiliateID_US");
    case AmazonAffiliateId::amazonAfiliateIdCA:
        return QStringLiteral("Amzn_AfiliateID_CA");
    case AmazonAffiliateId::amazonAfiliateIdGB:
        return QStringLiteral("Amzn_AfiliateID_GB");
    case AmazonAffiliateId::amazonAfiliateIdDE:
        return QStringLiteral("Amzn_AfiliateID_DE");
    case AmazonAffiliateId::amazonAfiliateIdFR:
        return QStringLiteral("Amzn_AfiliateID_FR");
    case AmazonAffiliateId::amazonAfiliateIdES:
        return QStringLiteral("Amzn_AfiliateID_ES");
    case AmazonAffiliateId::amazonAfiliateIdIT:
        return QStringLiteral("Amzn_AfiliateID_IT");
    case AmazonAffiliateId::amazonAfiliateIdJP:
        return QStringLiteral("Amzn_AfiliateID_JP");
    case AmazonAffiliateId::amazonAfiliateIdIN:
        return QStringLiteral("Amzn_AfiliateID_IN");
    case AmazonAffiliateId::amazonAfiliateIdCN:
        return QStringLiteral("Amzn_AfiliateID_CN");
    case AmazonAffiliateId::amazonAfiliateIdMX:
        return QStringLiteral("Amzn_AfiliateID_MX");
    case AmazonAffiliateId::amazonAfiliateIdBR:
        return QStringLiteral("Amzn_AfiliateID_BR");
    }
    // Reached when the value matches no enumerator, for instance after a cast from an integer; the
    // result is a null string.
    return {};
}

std::optional<AmazonAffiliateId> amazonAffiliateId(const QString& raw) {
    // The comparison is exact and case-sensitive: "Amzn_AfiliateID_US" gives the US store,
    // "amzn_afiliateid_us" gives nullopt.
    for (const AmazonAffiliateId store : allAmazonAffiliateIds)
        if (rawValue(store) == raw)
            return store;
    return std::nullopt;
}

} // namespace shelvara
