/*
 * Fills the settings environment from the running program. The system, the icon support and the
 * application info are read once, while the two link checks ask the desktop again at each call.
 */
#include "app/settings/SettingsEnvironment.h"

#include "app/settings/WindowIconHost.h"
#include "platform/ui/DesktopServices.h"

namespace shelvara {

SettingsEnvironment SettingsEnvironment::current() {
    SettingsEnvironment environment;
    environment.operativeSystem = currentOperativeSystem();
    environment.supportsAlternateIcons = WindowIconHost::shared()->supportsAlternateIcons();
    environment.canSendMail = [] {
        return platform::DesktopServices::shared()->hasSchemeHandler(QStringLiteral("mailto"));
    };
    environment.canOpenUrl = [](const QUrl& url) {
        return platform::DesktopServices::shared()->hasSchemeHandler(url.scheme());
    };
    environment.appInfo = AppInfo::current();
    return environment;
}

} // namespace shelvara
