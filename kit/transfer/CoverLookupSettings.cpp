/*
 * Builds the addresses of a cover lookup from two stored preferences, each checked on its own, so
 * a bad value for one leaves the other in force.
 */
#include "kit/transfer/CoverLookupSettings.h"

#include "platform/core/UserDefaults.h"

namespace shelvara {

namespace {

// Strict parsing turns a malformed address into an invalid one instead of repairing it, so it
// gives way to the fallback just as a bare "localhost" does, which has no scheme.
QUrl storedAddress(const platform::UserDefaults& defaults, QLatin1String key, QLatin1String fallback) {
    if (const auto stored = defaults.string(QString(key))) {
        const QUrl url(*stored, QUrl::StrictMode);
        if (CoverLookupSettings::isWebAddress(url))
            return url;
    }
    return QUrl(QString(fallback));
}

} // namespace

bool CoverLookupSettings::isWebAddress(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() &&
           (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

CoverLookupSettings CoverLookupSettings::fromDefaults(const platform::UserDefaults& defaults) {
    CoverLookupSettings settings;
    settings.webAddress = storedAddress(defaults, webAddressKey, defaultWebAddress);
    settings.contentAddress = storedAddress(defaults, contentAddressKey, defaultContentAddress);
    return settings;
}

CoverLookupSettings CoverLookupSettings::fromStandardDefaults() {
    return fromDefaults(platform::UserDefaults::standard());
}

} // namespace shelvara
