/*
 * Works out every folder from the environment at each call and remembers nothing in between.
 * groupContainer and configDir also create their folder, through privateDir and ensurePrivateDir,
 * while groupContainerLocation, stateHome and runtimeFolder only compute a path. After a failure,
 * folderProblem looks at the disk again to find the cause.
 */
#include "platform/core/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtGlobal>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// A relative value counts as unset, since it would depend on the working directory:
// XDG_DATA_HOME=data still gives ~/.local/share.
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
    // Only a folder made here has its mode set; an existing one keeps its own, and parents that
    // mkpath made keep what the umask gave them.
    if (!existed)
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // An existing folder that cannot be written to fails here.
    return QFileInfo(path).isDir() && QFileInfo(path).isWritable();
}

std::optional<QString> Paths::groupContainer() {
    const auto folder = privateDir(groupContainerLocation());
    // A default folder made beforehand (by mkdir -p, from a backup) holds the library all the same.
    if (folder && !groupContainerIsShared())
        restrictToOwner(*folder);
    return folder;
}

bool Paths::groupContainerIsShared() {
    return !qEnvironmentVariableIsEmpty("SHELVARA_GROUP_CONTAINER");
}

bool Paths::restrictToOwner(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    struct stat info {};
    if (::stat(name.constData(), &info) != 0 || info.st_uid != ::geteuid())
        return false;
    if ((info.st_mode & 077) == 0)
        return true;
    // The mask drops the file type and the bits of group and others, but keeps the set-ID and
    // sticky bits: 02755 becomes 02700.
    return ::chmod(name.constData(), info.st_mode & 07700) == 0;
}

QString Paths::groupContainerLocation() {
    const QString overridden = qEnvironmentVariable("SHELVARA_GROUP_CONTAINER");
    if (!overridden.isEmpty())
        return overridden;
    return xdgDir("XDG_DATA_HOME", QStringLiteral(".local/share")) +
           QStringLiteral("/shelvara/group.com.quandrel.shelvara.coredata");
}

QString Paths::folderProblem(const QString& path) {
    // The folder itself, or else the nearest folder above it that exists, is at fault.
    QString existing = QDir::cleanPath(QDir(path).absolutePath());
    // Climbs one level a turn: for /srv/a/b with only /srv there, it stops at /srv. The test for
    // the root guarantees an end.
    while (!QFileInfo::exists(existing) && existing != QDir::rootPath())
        existing = QFileInfo(existing).absolutePath();
    const QFileInfo info(existing);
    if (!info.isDir())
        return QStringLiteral("%1 is not a folder.").arg(existing);
    if (!info.isWritable())
        return QStringLiteral("The folder %1 is not writable.").arg(existing);
    // Reached when the nearest existing folder looks usable, so the message names the path asked
    // for instead.
    return QStringLiteral("The folder %1 cannot be made.").arg(path);
}

std::optional<QString> Paths::configDir() {
    const QString overridden = qEnvironmentVariable("SHELVARA_CONFIG_DIR");
    if (!overridden.isEmpty())
        return privateDir(overridden);
    return privateDir(xdgDir("XDG_CONFIG_HOME", QStringLiteral(".config")) + QStringLiteral("/shelvara"));
}

QString Paths::stateHome() {
    const QString state = qEnvironmentVariable("XDG_STATE_HOME");
    // An unset variable reads as empty, which is not absolute, so one test covers both cases.
    return QDir::isAbsolutePath(state) ? QDir::cleanPath(state)
                                       : QDir::homePath() + QStringLiteral("/.local/state");
}

QString Paths::runtimeFolder() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // There is no fallback here, so callers must handle an empty result.
    return QDir::isAbsolutePath(runtime) ? QDir::cleanPath(runtime) : QString();
}

} // namespace platform
