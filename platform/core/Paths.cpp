#include "platform/core/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtGlobal>

namespace platform {

namespace {

QString xdgDir(const char* variable, const QString& fallbackBelowHome) {
    const QString value = qEnvironmentVariable(variable);
    if (!value.isEmpty() && QDir::isAbsolutePath(value))
        return value;
    return QDir::homePath() + QLatin1Char('/') + fallbackBelowHome;
}

std::optional<QString> privateDir(const QString& path) {
    if (!Paths::ensurePrivateDir(path))
        return std::nullopt;
    return QDir::cleanPath(path);
}

} // namespace

bool Paths::ensurePrivateDir(const QString& path) {
    if (path.isEmpty())
        return false;
    QDir dir(path);
    const bool existed = dir.exists();
    if (!existed && !QDir().mkpath(path))
        return false;
    if (!existed)
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return QFileInfo(path).isDir() && QFileInfo(path).isWritable();
}

std::optional<QString> Paths::groupContainer() {
    const QString overridden = qEnvironmentVariable("SHELVARA_GROUP_CONTAINER");
    if (!overridden.isEmpty())
        return privateDir(overridden);
    return privateDir(xdgDir("XDG_DATA_HOME", QStringLiteral(".local/share")) +
                      QStringLiteral("/shelvara/group.com.quandrel.shelvara.coredata"));
}

std::optional<QString> Paths::configDir() {
    const QString overridden = qEnvironmentVariable("SHELVARA_CONFIG_DIR");
    if (!overridden.isEmpty())
        return privateDir(overridden);
    return privateDir(xdgDir("XDG_CONFIG_HOME", QStringLiteral(".config")) + QStringLiteral("/shelvara"));
}

} // namespace platform
