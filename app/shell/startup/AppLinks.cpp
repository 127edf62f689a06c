/*
 * Builds the set of addresses by starting from the built-in ones and letting a stored preference
 * replace its own entry when it passes a check. Web addresses go through link(), built in or
 * stored; the mail address is matched against a pattern.
 */
#include "app/shell/startup/AppLinks.h"

#include "platform/core/UserDefaults.h"

#include <QRegularExpression>

namespace shelvara {

AppLinks AppLinks::defaults() {
    AppLinks links;
    links.supportEmail = QStringLiteral("support@quandrel.com");
    links.redditUrl = link(QStringLiteral("https://www.reddit.com/r/shelvara"));
    links.twitterUrl = link(QStringLiteral("https://twitter.com/shelvaraapp"));
    links.facebookUrl = link(QStringLiteral("https://www.facebook.com/shelvaraapp"));
    links.websiteUrl = link(QStringLiteral("https://www.quandrel.com"));
    return links;
}

AppLinks AppLinks::fromDefaults(const platform::UserDefaults& userDefaults) {
    AppLinks links = defaults();
    // Trimmed before the check, because the pattern refuses white space anywhere.
    if (auto email = userDefaults.string(supportEmailKey); email && isMailAddress(email->trimmed()))
        links.supportEmail = email->trimmed();
    const auto storedLink = [&](QLatin1String key, std::optional<QUrl>& target) {
        if (auto text = userDefaults.string(key))
            if (auto url = link(text->trimmed()))
                target = url;
    };
    storedLink(redditUrlKey, links.redditUrl);
    storedLink(twitterUrlKey, links.twitterUrl);
    storedLink(facebookUrlKey, links.facebookUrl);
    storedLink(websiteUrlKey, links.websiteUrl);
    return links;
}

AppLinks AppLinks::standard() {
    return fromDefaults(platform::UserDefaults::standard());
}

std::optional<QUrl> AppLinks::link(const QString& text) {
    const QUrl url(text, QUrl::StrictMode);
    // Strict parsing still accepts relative text such as "books/list" as valid; with no host and
    // no scheme it is refused here.
    if (!url.isValid() || url.host().isEmpty() ||
        (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http")))
        return std::nullopt;
    return url;
}

bool AppLinks::isMailAddress(const QString& text) {
    // Each side of the single "@" needs at least one character; the domain side also refuses "/",
    // "?", "#", "&" and "=", but needs no dot.
    static const QRegularExpression address(
        QStringLiteral("^[^@\\s,;:<>()\\[\\]\"\\\\]+@[^@\\s,;:<>()\\[\\]\"\\\\/?#&=]+$"));
    return text.size() <= 254 && address.match(text).hasMatch();
}

} // namespace shelvara
