/*
 * Takes a snapshot of the application object's name and versions, and formats the versions for
 * display.
 */
#include "app/settings/AppInfo.h"

#include <QCoreApplication>
#include <QVariant>

namespace shelvara {

AppInfo AppInfo::current() {
    AppInfo info;
    info.name = QCoreApplication::applicationName();
    info.shortVersion = QCoreApplication::applicationVersion();
    if (auto* application = QCoreApplication::instance())
        info.buildVersion = application->property("buildVersion").toString();
    return info;
}

QString AppInfo::versionAndBuild() const {
    // "2.1" and "57" give "2.1 (57)"; an empty build number still leaves the parentheses: "2.1
    // ()".
    return shortVersion + QStringLiteral(" (") + buildVersion + QLatin1Char(')');
}

} // namespace shelvara
