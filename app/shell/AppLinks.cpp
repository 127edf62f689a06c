/*
 * Builds the support address and the outside links; the web links go through one check, so a
 * refused text becomes an absent link.
 */
#include "app/shell/AppLinks.h"

namespace shelvara {

AppLinks AppLinks::standard() {
    AppLinks links;
    links.supportEmail = QStringLiteral("support@quandrel.com");
    links.redditUrl = link(QStringLiteral("https://www.reddit.com/r/shelvara"));
    links.twitterUrl = link(QStringLiteral("https://twitter.com/shelvaraapp"));
    links.facebookUrl = link(QStringLiteral("https://www.facebook.com/shelvaraapp"));
    links.websiteUrl = link(QStringLiteral("https://www.quandrel.com"));
    return links;
}

std::optional<QUrl> AppLinks::link(const QString& text) {
    const QUrl url(text, QUrl::StrictMode);
    // Strict parsing still accepts text without a scheme or host, so both are tested here as well.
    if (!url.isValid() || url.host().isEmpty() ||
        (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http")))
        return std::nullopt;
    return url;
}

} // namespace shelvara
