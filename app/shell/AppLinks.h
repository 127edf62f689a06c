#pragma once
// The support address and the community and web-site links handed to the coordinators, the sidebar and
// the settings. A link that is absent is not shown.

#include <QString>
#include <QUrl>
#include <optional>

namespace shelvara {

struct AppLinks {
    QString supportEmail;
    std::optional<QUrl> redditUrl;
    std::optional<QUrl> twitterUrl;
    std::optional<QUrl> facebookUrl;
    std::optional<QUrl> websiteUrl;

    // The application's own values.
    static AppLinks standard();
    // A valid http or https address made from the text, or nothing.
    static std::optional<QUrl> link(const QString& text);
};

} // namespace shelvara
