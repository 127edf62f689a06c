#pragma once
// The application's name, version and build number as the settings, the about screen and the feedback
// mail show them. The running program's come from its application object; a missing value is empty.

#include <QString>

namespace shelvara {

struct AppInfo {
    QString name;
    QString shortVersion;
    QString buildVersion;

    // The name, the version and the build number ("buildVersion" property) of the application object.
    static AppInfo current();
    // The short version, " (", the build number and ")".
    QString versionAndBuild() const;
};

} // namespace shelvara
