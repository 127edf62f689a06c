#pragma once
// The addresses of the online catalogues and the link service, the catalogue keys and the affiliate
// tags: preferences of the program, each with the value the program uses when none is stored. A stored
// value that is not a text is ignored; an address that is not a valid http or https address is ignored.

#include "kit/remote/AmazonAffiliateId.h"

#include <QLatin1String>
#include <QString>
#include <map>

namespace platform {
class UserDefaults;
}

namespace shelvara {

class RemoteSettings {
public:
    static constexpr QLatin1String googleBooksAddressKey{"com.quandrel.shelvara.googlebooksaddresskey"};
    static constexpr QLatin1String googleBooksCoverAddressKey{
        "com.quandrel.shelvara.googlebookscoveraddresskey"};
    static constexpr QLatin1String googleBooksPrivateKey{"com.quandrel.shelvara.googlebooksprivatekey"};
    static constexpr QLatin1String goodreadsAddressKey{"com.quandrel.shelvara.goodreadsaddresskey"};
    static constexpr QLatin1String goodreadsWebAddressKey{"com.quandrel.shelvara.goodreadswebaddresskey"};
    static constexpr QLatin1String goodreadsPrivateKey{"com.quandrel.shelvara.goodreadsprivatekey"};
    static constexpr QLatin1String amazonLinkServiceAddressKey{
        "com.quandrel.shelvara.amazonlinkserviceaddresskey"};
    static constexpr QLatin1String amazonReferrerAddressKey{"com.quandrel.shelvara.amazonreferreraddresskey"};
    static constexpr QLatin1String amazonStoreAddressKey{"com.quandrel.shelvara.amazonstoreaddresskey"};
    // The tag of a store: "com.quandrel.shelvara.amazontag" + the store's country code in lower case +
    // "key", e.g. "com.quandrel.shelvara.amazontaguskey". A stored empty text means no tag for that store.
    static QString amazonTagKey(AmazonAffiliateId store);

    // The standard store of the running program.
    RemoteSettings();
    explicit RemoteSettings(platform::UserDefaults& store);

    // Base address of the Google Books volumes API ("https://www.googleapis.com").
    QString googleBooksAddress() const;
    // Base address of Google Books cover images ("https://books.google.com").
    QString googleBooksCoverAddress() const;
    // The Google Books API key; empty by default. No request carries it.
    QString googleBooksKey() const;
    // Base address of the Goodreads API ("https://www.goodreads.com").
    QString goodreadsAddress() const;
    // The Goodreads web site whose book pages the books link to ("https://www.goodreads.com").
    QString goodreadsWebAddress() const;
    // The Goodreads developer key; empty by default, and then Goodreads is never asked.
    QString goodreadsKey() const;
    // The link-localising service's redirect endpoint ("https://bestazon.io/r.php").
    QString amazonLinkServiceAddress() const;
    // The referrer address handed to that service ("https://www.quandrel.com").
    QString amazonReferrerAddress() const;
    // The Amazon store whose book search the link opens ("https://www.amazon.com").
    QString amazonStoreAddress() const;
    // The affiliate tag of every store that has one (seven stores by default).
    std::map<AmazonAffiliateId, QString> amazonAffiliateIds() const;

    static std::optional<QString> defaultAmazonTag(AmazonAffiliateId store);

private:
    QString address(QLatin1String key, const QString& fallback) const;
    QString text(QLatin1String key, const QString& fallback) const;

    platform::UserDefaults* m_store;
};

} // namespace shelvara
