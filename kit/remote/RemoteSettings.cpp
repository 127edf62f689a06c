/*
 * Answers each setting from the preference store at the moment of the call, so a changed
 * preference takes effect on the next read. Address getters go through address(), which replaces
 * an unusable stored value with the built-in one, while key getters go through text(), which takes
 * stored text as it is. Affiliate tags are gathered store by store, a stored tag winning over the
 * built-in one.
 */
#include "kit/remote/RemoteSettings.h"

#include "platform/core/UserDefaults.h"

#include <QUrl>

namespace shelvara {

RemoteSettings::RemoteSettings() : m_store(&platform::UserDefaults::standard()) {}

// Keeps only a pointer to the given store, without owning it, so the store must outlive this
// object and its copies.
RemoteSettings::RemoteSettings(platform::UserDefaults& store) : m_store(&store) {}

// The country code is the last two characters of the store's raw value, so a raw value that ends
// otherwise would change the preference key.
QString RemoteSettings::amazonTagKey(AmazonAffiliateId store) {
    return QStringLiteral("com.quandrel.shelvara.amazontag") + rawValue(store).right(2).toLower() +
           QStringLiteral("key");
}

// A stored empty text is returned as it is; the fallback applies only when the store gives no
// text.
QString RemoteSettings::text(QLatin1String key, const QString& fallback) const {
    return m_store->string(QString(key)).value_or(fallback);
}

QString RemoteSettings::address(QLatin1String key, const QString& fallback) const {
    const auto stored = m_store->string(QString(key));
    if (!stored)
        return fallback;
    const QUrl url(*stored, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return fallback;
    // The text is returned as stored, not normalised: a trailing slash stays, and callers that
    // append a path will meet it.
    return *stored;
}

QString RemoteSettings::googleBooksAddress() const {
    return address(googleBooksAddressKey, QStringLiteral("https://www.googleapis.com"));
}

QString RemoteSettings::googleBooksCoverAddress() const {
    return address(googleBooksCoverAddressKey, QStringLiteral("https://books.google.com"));
}

QString RemoteSettings::googleBooksKey() const {
    return text(googleBooksPrivateKey, QString());
}

QString RemoteSettings::goodreadsAddress() const {
    return address(goodreadsAddressKey, QStringLiteral("https://www.goodreads.com"));
}

QString RemoteSettings::goodreadsWebAddress() const {
    return address(goodreadsWebAddressKey, QStringLiteral("https://www.goodreads.com"));
}

QString RemoteSettings::goodreadsKey() const {
    return text(goodreadsPrivateKey, QString());
}

QString RemoteSettings::amazonLinkServiceAddress() const {
    return address(amazonLinkServiceAddressKey, QStringLiteral("https://bestazon.io/r.php"));
}

QString RemoteSettings::amazonReferrerAddress() const {
    return address(amazonReferrerAddressKey, QStringLiteral("https://www.quandrel.com"));
}

QString RemoteSettings::amazonStoreAddress() const {
    return address(amazonStoreAddressKey, QStringLiteral("https://www.amazon.com"));
}

std::optional<QString> RemoteSettings::defaultAmazonTag(AmazonAffiliateId store) {
    switch (store) {
    case AmazonAffiliateId::amazonAfiliateIdUS:
        return QStringLiteral("quandrel073-20");
    case AmazonAffiliateId::amazonAfiliateIdCA:
        return QStringLiteral("quandrel0f-20");
    case AmazonAffiliateId::amazonAfiliateIdGB:
        return QStringLiteral("quandrel07-21");
    case AmazonAffiliateId::amazonAfiliateIdDE:
        return QStringLiteral("quandrel09-21");
    case AmazonAffiliateId::amazonAfiliateIdFR:
        return QStringLiteral("quandrel0c-21");
    case AmazonAffiliateId::amazonAfiliateIdES:
        return QStringLiteral("quandrel06-21");
    case AmazonAffiliateId::amazonAfiliateIdIT:
        return QStringLiteral("quandrel02c-21");
    // Stores without a built-in tag end here and appear in amazonAffiliateIds() only if a tag is
    // stored for them.
    default:
        return std::nullopt;
    }
}

std::map<AmazonAffiliateId, QString> RemoteSettings::amazonAffiliateIds() const {
    std::map<AmazonAffiliateId, QString> tags;
    for (const AmazonAffiliateId store : allAmazonAffiliateIds) {
        // The built-in tag is consulted only when nothing is stored. A stored empty text counts as
        // present, so it blocks the default and is then dropped by the emptiness test below.
        const std::optional<QString> tag =
            m_store->string(amazonTagKey(store)).or_else([store] { return defaultAmazonTag(store); });
        if (tag && !tag->isEmpty())
            tags.emplace(store, *tag);
    }
    return tags;
}

} // namespace shelvara
