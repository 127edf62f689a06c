#pragma once
// What the settings rows and the feedback mail depend on outside the library: the kind of system, whether
// the application icon can be changed, which mail programs can be reached and the application's name and
// version. Tests give their own; the program takes the desktop's.

#include "app/settings/AppInfo.h"
#include "kit/model/OperativeSystem.h"

#include <QUrl>
#include <functional>

namespace shelvara {

struct SettingsEnvironment {
    OperativeSystem operativeSystem = OperativeSystem::macOS;
    bool supportsAlternateIcons = false;
    // Whether a mail program takes "mailto:" links.
    std::function<bool()> canSendMail;
    // Whether some program opens links of the address's scheme ("googlegmail://", "readdle-spark://").
    std::function<bool(const QUrl&)> canOpenUrl;
    AppInfo appInfo;

    // The running program's: the desktop's handlers, its icon setting and its application object.
    static SettingsEnvironment current();
};

} // namespace shelvara
