#include "kit/remote/BestazonAmazonRepository.h"

#include "kit/model/TextHelpers.h"

namespace shelvara {

namespace {

// Title and author go into the store search address as query values: their own delimiters are escaped
// first, so that a title such as "Salt & Sea" cannot end the value or start another parameter. Spaces stay
// as they are and are encoded once, with the whole address, by the outer encoding.
QString escapeDelimiters(const QString& text) {
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '%':
            escaped += QLatin1String("%25");
            break;
        case '&':
            escaped += QLatin1String("%26");
            break;
        case '#':
            escaped += QLatin1String("%23");
            break;
        case '+':
            escaped += QLatin1String("%2B");
            break;
        case '=':
            escaped += QLatin1String("%3D");
            break;
        case '?':
            escaped += QLatin1String("%3F");
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

} // namespace

BestazonAmazonRepository::BestazonAmazonRepository(QString basePath, QString refUrl,
                                                   std::map<AmazonAffiliateId, QString> amazonAffiliateIds,
                                                   QString storeAddress)
    : m_basePath(std::move(basePath)), m_refUrl(std::move(refUrl)),
      m_amazonAffiliateIds(std::move(amazonAffiliateIds)), m_storeAddress(std::move(storeAddress)) {}

std::optional<QUrl> BestazonAmazonRepository::getAffiliateLink(const QString& title,
                                                               const std::optional<QString>& author) const {
    QString store = m_storeAddress;
    while (store.endsWith(QLatin1Char('/')))
        store.chop(1);
    const QString search = store + QStringLiteral("/s?url=search-alias%3Dstripbooks&field-author=") +
                           escapeDelimiters(author.value_or(QString())) + QStringLiteral("&field-title=") +
                           escapeDelimiters(title);
    QString link = m_basePath + QStringLiteral("?Conf_Source=API&refURL=") +
                   TextHelpers::urlEncoding(m_refUrl) + QStringLiteral("&destURL=") +
                   TextHelpers::urlEncoding(search);
    // The tags come from the preferences: encoded too, so that a stored tag cannot add parameters.
    for (const auto& [id, tag] : m_amazonAffiliateIds)
        link += QLatin1Char('&') + rawValue(id) + QLatin1Char('=') + TextHelpers::urlEncoding(tag);
    const QUrl url(link, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return std::nullopt;
    return url;
}

} // namespace shelvara
