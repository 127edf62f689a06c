// The support address and the outside links come from the preferences, with the application's own as
// defaults for what is missing or unusable.

#include "app/shell/startup/AppLinks.h"
#include "platform/core/UserDefaults.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

using shelvara::AppLinks;

TEST(AppLinks, StoredAddressesReplaceTheDefaultsOnlyWhenUsable) {
    platform::UserDefaults defaults(testsupport::makeTempDir() + QStringLiteral("/prefs.json"));
    const AppLinks standard = AppLinks::defaults();
    // No key has been set yet, so both values must come from the built-in defaults.
    EXPECT_EQ(AppLinks::fromDefaults(defaults).supportEmail, standard.supportEmail);
    EXPECT_EQ(AppLinks::fromDefaults(defaults).redditUrl, standard.redditUrl);

    defaults.set(AppLinks::supportEmailKey, QStringLiteral(" help@example.org "));
    defaults.set(AppLinks::websiteUrlKey, QStringLiteral("https://example.org/books"));
    // Each key is judged separately: the javascript scheme sends only this link back to its
    // default, while the other two stored values are kept.
    defaults.set(AppLinks::redditUrlKey, QStringLiteral("javascript:alert(1)"));
    const AppLinks links = AppLinks::fromDefaults(defaults);
    EXPECT_EQ(links.supportEmail, QStringLiteral("help@example.org"));
    EXPECT_EQ(links.websiteUrl, QUrl(QStringLiteral("https://example.org/books")));
    EXPECT_EQ(links.redditUrl, standard.redditUrl);

    for (const char* address : {"no-at-sign", "a@b@c", "x@example.org?cc=other@example.org",
                                "a b@example.org", "a@example.org&subject=spam", ""}) {
        // Each round overwrites the stored address, so a refused one must give the default and not
        // the last usable address.
        defaults.set(AppLinks::supportEmailKey, QString::fromUtf8(address));
        EXPECT_EQ(AppLinks::fromDefaults(defaults).supportEmail, standard.supportEmail) << address;
    }
}
