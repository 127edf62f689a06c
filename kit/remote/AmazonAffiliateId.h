#pragma once
// The regional Amazon stores that can carry an affiliate tag. The raw value of each store is the name of
// the link-localising service's query parameter for that store's tag.

#include <QString>
#include <array>
#include <optional>

namespace shelvara {

enum class AmazonAffiliateId {
    amazonAfiliateIdUS,
    amazonAfiliateIdCA,
    amazonAfiliateIdGB,
    amazonAfiliateIdDE,
    amazonAfiliateIdFR,
    amazonAfiliateIdES,
    amazonAfiliateIdIT,
    amazonAfiliateIdJP,
    amazonAfiliateIdIN,
    amazonAfiliateIdCN,
    amazonAfiliateIdMX,
    amazonAfiliateIdBR,
};

// Every store, in declaration order.
inline constexpr std::array<AmazonAffiliateId, 12> allAmazonAffiliateIds = {
    AmazonAffiliateId::amazonAfiliateIdUS, AmazonAffiliateId::amazonAfiliateIdCA,
    AmazonAffiliateId::amazonAfiliateIdGB, AmazonAffiliateId::amazonAfiliateIdDE,
    AmazonAffiliateId::amazonAfiliateIdFR, AmazonAffiliateId::amazonAfiliateIdES,
    AmazonAffiliateId::amazonAfiliateIdIT, AmazonAffiliateId::amazonAfiliateIdJP,
    AmazonAffiliateId::amazonAfiliateIdIN, AmazonAffiliateId::amazonAfiliateIdCN,
    AmazonAffiliateId::amazonAfiliateIdMX, AmazonAffiliateId::amazonAfiliateIdBR,
};

// "Amzn_AfiliateID_US" and so on.
QString rawValue(AmazonAffiliateId store);
// The store of exactly one of the twelve raw values; nullopt for any other text.
std::optional<AmazonAffiliateId> amazonAffiliateId(const QString& rawValue);

} // namespace shelvara
