#pragma once
// The support address and the community and web-site links handed to the coordinators, the sidebar and
// the settings. They are preferences of the program, with the application's own addresses as defaults.
// A link that is absent is not shown.

#include <QLatin1String>
#include <QString>
#include <QUrl>
#include <optional>

namespace platform {
class UserDefaults;
}

namespace shelvara {

struct AppLinks {
    static constexpr QLatin1String supportEmailKey{"com.quandrel.shelvara.supportemailkey"};
    static constexpr QLatin1String redditUrlKey{"com.quandrel.shelvara.redditurlkey"};
    static constexpr QLatin1String twitterUrlKey{"com.quandrel.shelvara.twitterurlkey"};
    static constexpr QLatin1String facebookUrlKey{"com.quandrel.shelvara.facebookurlkey"};
    static constexpr QLatin1String websiteUrlKey{"com.quandrel.shelvara.websiteurlkey"};

    QString supportEmail;
    std::optional<QUrl> redditUrl;
    std::optional<QUrl> twitterUrl;
    std::optional<QUrl> facebookUrl;
    std::optional<QUrl> websiteUrl;

    // The application's own addresses.
    static AppLinks defaults();
    // The addresses stored in the preferences; a missing one, or one that is not a mail address or an
    // http or https link, gives the default.
    static AppLinks fromDefaults(const platform::UserDefaults& userDefaults);
    // The same over the program's standard preferences.
    static AppLinks standard();
    // A valid http or https address made from the text, or nothing.
    static std::optional<QUrl> link(const QString& text);
    // Whether the text is one plain mail address (local part, "@", domain; no spaces or separators).
    static bool isMailAddress(const QString& text);
};

} // namespace shelvara
