#pragma once
// Where the import looks a cover up by ISBN: the Google Books web site, whose book page lists the cover
// pictures, and the host that serves those pictures under "/books/content". Both are preferences of the
// program with the real hosts as defaults, so that tests and mirrors can point them elsewhere.

#include <QLatin1String>
#include <QUrl>

namespace platform {
class UserDefaults;
}

namespace shelvara {

struct CoverLookupSettings {
    static constexpr QLatin1String webAddressKey{"com.quandrel.shelvara.googlebookswebaddresskey"};
    static constexpr QLatin1String contentAddressKey{"com.quandrel.shelvara.googlebookscontentaddresskey"};
    static constexpr QLatin1String defaultWebAddress{"https://books.google.com"};
    static constexpr QLatin1String defaultContentAddress{"https://books.google.com"};

    QUrl webAddress{QString(defaultWebAddress)};
    QUrl contentAddress{QString(defaultContentAddress)};

    // The addresses stored in the preferences; a missing value, or one that is not an http or https
    // address with a host, gives the default.
    static CoverLookupSettings fromDefaults(const platform::UserDefaults& defaults);
    // The same over the program's standard preferences.
    static CoverLookupSettings fromStandardDefaults();
    // True for an http or https address with a host.
    static bool isWebAddress(const QUrl& url);
};

} // namespace shelvara
