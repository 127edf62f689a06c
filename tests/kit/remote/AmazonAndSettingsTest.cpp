/*
 * Checks the affiliate link to the Amazon store search and the settings that feed it. The link
 * nests one address inside another, so most checks concern which characters are escaped once,
 * which twice, and that no title, author or tag can break out of its value. The tag map read from
 * the settings is passed straight into the repository, which appends the tags after the wrapped
 * address. The settings test writes to a store of its own and reads the values back through one
 * settings object, covering defaults, overrides and unusable entries.
 */
#include "kit/remote/BestazonAmazonRepository.h"
#include "kit/remote/RemoteSettings.h"
#include "platform/core/UserDefaults.h"
#include "support/TestEnvironment.h"

#include <QUrlQuery>
#include <gtest/gtest.h>

using namespace shelvara;

namespace {

const QString base = QStringLiteral("https://link.example/r.php");
const QString referrer = QStringLiteral("https://www.quandrel.com");

// Returns the percent-encoded bytes, so a test can compare the exact escapes. A refused link is
// recorded as a failure and gives empty bytes, which lets the calling test go on to its own
// comparison without reading an empty optional.
QByteArray link(const BestazonAmazonRepository& repository, const QString& title,
                const std::optional<QString>& author) {
    const auto url = repository.getAffiliateLink(title, author);
    EXPECT_TRUE(url);
    return url ? url->toEncoded() : QByteArray();
}

// The destURL value as the link service reads it: decoded once.
QString destination(const QByteArray& link) {
    const QUrlQuery query(QUrl::fromEncoded(link));
    return query.queryItemValue(QStringLiteral("destURL"), QUrl::FullyDecoded);
}

} // namespace

TEST(BestazonAmazonRepository, ComposesTheWrappedStoreSearch) {
    const BestazonAmazonRepository repository(base, referrer, {});
    // The escapes show the nesting. The "&" between the store's fields is escaped once, to %26,
    // while the "=" inside search-alias=stripbooks is already %3D in the store address and becomes
    // %253D here. Spaces are escaped once only, as %20.
    EXPECT_EQ(link(repository, QStringLiteral("Sea Glass"), QStringLiteral("J. Doe")),
              QByteArray("https://link.example/r.php?Conf_Source=API&refURL=https%3A%2F%2Fwww.quandrel.com"
                         "&destURL=https%3A%2F%2Fwww.amazon.com%2Fs%3Furl%3Dsearch-alias%253Dstripbooks"
                         "%26field-author%3DJ.%20Doe%26field-title%3DSea%20Glass"));
    // A missing author leaves the field empty; non-ASCII is its UTF-8 bytes, escaped once.
    EXPECT_EQ(destination(link(repository, QStringLiteral("Café"), std::nullopt)),
              QStringLiteral(
                  "https://www.amazon.com/s?url=search-alias%3Dstripbooks&field-author=&field-title=Café"));
    EXPECT_TRUE(link(repository, QStringLiteral("Café"), std::nullopt).endsWith("field-title%3DCaf%C3%A9"));
}

TEST(BestazonAmazonRepository, DelimitersInTitleAndAuthorStayInsideTheirValues) {
    const BestazonAmazonRepository repository(base, referrer, {});
    // The title holds the characters that could end a value, start a fragment or look like an
    // escape. The "+" in the author must come back as a plus, not as a space.
    const QByteArray text = link(repository, QStringLiteral("Salt & Sea = 100% #1?"), QStringLiteral("A+B"));
    // The outer query keeps exactly its own parameters.
    const QUrlQuery outer(QUrl::fromEncoded(text));
    QList<QString> names;
    for (const auto& [name, value] : outer.queryItems())
        names.append(name);
    EXPECT_EQ(names, (QList<QString>{QStringLiteral("Conf_Source"), QStringLiteral("refURL"),
                                     QStringLiteral("destURL")}));
    // The store search, once decoded, carries the title and author as single values.
    const QUrl store(destination(text));
    const QUrlQuery inner(store);
    EXPECT_EQ(inner.queryItemValue(QStringLiteral("field-title"), QUrl::FullyDecoded),
              QStringLiteral("Salt & Sea = 100% #1?"));
    EXPECT_EQ(inner.queryItemValue(QStringLiteral("field-author"), QUrl::FullyDecoded),
              QStringLiteral("A+B"));
    // The three are url, field-author and field-title. An "&" from the title escaped only once
    // would split the value here and give a fourth.
    EXPECT_EQ(inner.queryItems().size(), 3);
    // "&" turns into %26 in the store address and into %2526 in the outer link; likewise "%" ends
    // as %2525 and "#" as %2523.
    EXPECT_TRUE(text.contains("Salt%20%2526%20Sea%20%253D%20100%2525%20%25231%253F"));
}

TEST(BestazonAmazonRepository, AppendsTheTagsAndRefusesUnusableAddresses) {
    RemoteSettings settings;
    const BestazonAmazonRepository repository(base, referrer, settings.amazonAffiliateIds());
    const QByteArray text = link(repository, QStringLiteral("Sea Glass"), QStringLiteral("J. Doe"));
    // The tags follow destURL with a plain "&", so they are parameters of the link service and not
    // of the store search. Their order is part of the expected text.
    EXPECT_TRUE(text.endsWith("&Amzn_AfiliateID_US=quandrel073-20&Amzn_AfiliateID_CA=quandrel0f-20"
                              "&Amzn_AfiliateID_GB=quandrel07-21&Amzn_AfiliateID_DE=quandrel09-21"
                              "&Amzn_AfiliateID_FR=quandrel0c-21&Amzn_AfiliateID_ES=quandrel06-21"
                              "&Amzn_AfiliateID_IT=quandrel02c-21"))
        << text.constData();
    // A stored tag cannot add parameters either.
    const BestazonAmazonRepository odd(base, referrer,
                                       {{AmazonAffiliateId::amazonAfiliateIdJP, QStringLiteral("x&y=z")}});
    // A tag stands outside the wrapped address, so one round of escaping is enough: "&" gives %26,
    // not %2526.
    EXPECT_TRUE(link(odd, QStringLiteral("T"), std::nullopt).endsWith("&Amzn_AfiliateID_JP=x%26y%3Dz"));

    EXPECT_FALSE(BestazonAmazonRepository(QStringLiteral("not a url"), referrer, {})
                     .getAffiliateLink(QStringLiteral("T"), {}));
    EXPECT_FALSE(BestazonAmazonRepository(QString(), referrer, {}).getAffiliateLink(QStringLiteral("T"), {}));

    EXPECT_EQ(rawValue(AmazonAffiliateId::amazonAfiliateIdBR), QStringLiteral("Amzn_AfiliateID_BR"));
    EXPECT_EQ(amazonAffiliateId(QStringLiteral("Amzn_AfiliateID_MX")), AmazonAffiliateId::amazonAfiliateIdMX);
    // The lookup is case-sensitive, and an unknown name gives no value.
    EXPECT_EQ(amazonAffiliateId(QStringLiteral("amzn_afiliateid_mx")), std::nullopt);
}

TEST(RemoteSettings, DefaultsAndStoredValues) {
    // A new temporary directory means no preferences exist yet, so the first group of checks sees
    // the defaults.
    platform::UserDefaults store(testsupport::makeTempDir() + QStringLiteral("/prefs.json"));
    RemoteSettings settings(store);
    EXPECT_EQ(settings.googleBooksAddress(), QStringLiteral("https://www.googleapis.com"));
    EXPECT_EQ(settings.googleBooksCoverAddress(), QStringLiteral("https://books.google.com"));
    EXPECT_EQ(settings.goodreadsAddress(), QStringLiteral("https://www.goodreads.com"));
    EXPECT_EQ(settings.goodreadsKey(), QString());
    EXPECT_EQ(settings.googleBooksKey(), QString());
    EXPECT_TRUE(settings.amazonLinkServiceAddress().startsWith(QLatin1String("https://")));
    EXPECT_EQ(settings.amazonAffiliateIds().size(), 7u);
    EXPECT_EQ(RemoteSettings::amazonTagKey(AmazonAffiliateId::amazonAfiliateIdUS),
              QStringLiteral("com.quandrel.shelvara.amazontaguskey"));

    // The settings object was created and read before these writes. The checks below therefore
    // also require that values are read from the store at each call and not kept from the first
    // one.
    store.set(QString(RemoteSettings::goodreadsAddressKey), QStringLiteral("http://127.0.0.1:8080"));
    store.set(QString(RemoteSettings::goodreadsPrivateKey), QStringLiteral("devkey"));
    store.set(QString(RemoteSettings::googleBooksAddressKey), QStringLiteral("javascript:alert(1)"));
    store.set(QString(RemoteSettings::googleBooksCoverAddressKey), 42);
    store.set(RemoteSettings::amazonTagKey(AmazonAffiliateId::amazonAfiliateIdUS), QString());
    store.set(RemoteSettings::amazonTagKey(AmazonAffiliateId::amazonAfiliateIdJP), QStringLiteral("tag-22"));
    EXPECT_EQ(settings.goodreadsAddress(), QStringLiteral("http://127.0.0.1:8080"));
    EXPECT_EQ(settings.goodreadsKey(), QStringLiteral("devkey"));
    EXPECT_EQ(settings.googleBooksAddress(), QStringLiteral("https://www.googleapis.com"));    // not http(s)
    EXPECT_EQ(settings.googleBooksCoverAddress(), QStringLiteral("https://books.google.com")); // not a text
    const auto tags = settings.amazonAffiliateIds();
    // An empty stored tag switches that country off instead of falling back to its default.
    EXPECT_FALSE(tags.contains(AmazonAffiliateId::amazonAfiliateIdUS));
    EXPECT_EQ(tags.at(AmazonAffiliateId::amazonAfiliateIdJP), QStringLiteral("tag-22"));
    // Seven defaults, less the emptied US tag, plus the stored JP tag, is seven again.
    EXPECT_EQ(tags.size(), 7u);
}
