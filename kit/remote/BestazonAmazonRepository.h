#pragma once
// The Amazon link wrapped in a call of the link-localising service, which forwards the reader to the
// store of their region with the affiliate tag of that store. Nothing is requested here; safe on any thread.

#include "kit/remote/AmazonAffiliateId.h"
#include "kit/remote/AmazonRepository.h"

#include <map>

namespace shelvara {

class BestazonAmazonRepository : public AmazonRepository {
public:
    // basePath: the service's redirect endpoint; refUrl: the referrer handed to it; storeAddress: the
    // Amazon site whose book search the link opens; amazonAffiliateIds: the tag of each store that has one.
    BestazonAmazonRepository(QString basePath, QString refUrl,
                             std::map<AmazonAffiliateId, QString> amazonAffiliateIds,
                             QString storeAddress = QStringLiteral("https://www.amazon.com"));

    std::optional<QUrl> getAffiliateLink(const QString& title,
                                         const std::optional<QString>& author) const override;

    const QString& basePath() const { return m_basePath; }
    const QString& refUrl() const { return m_refUrl; }
    const std::map<AmazonAffiliateId, QString>& amazonAffiliateIds() const { return m_amazonAffiliateIds; }

private:
    QString m_basePath;
    QString m_refUrl;
    std::map<AmazonAffiliateId, QString> m_amazonAffiliateIds;
    QString m_storeAddress;
};

} // namespace shelvara
