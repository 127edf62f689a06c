#include "app/shell/startup/InstanceLock.h"

#include "app/shell/startup/InstanceFolder.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

namespace shelvara {

namespace {

bool isSameFile(const struct stat& one, const struct stat& other) {
    return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

} // namespace

InstanceLock::~InstanceLock() {
    if (m_holdToTheEnd)
        m_held.release();
}

InstanceLock::Taken InstanceLock::take(QString* problem) {
    if (m_held)
        return Taken::taken;
    const FileDescriptor folder = InstanceFolder::open(m_path, true, problem);
    if (!folder)
        return Taken::failed;
    return takeIn(folder.get(), problem);
}

InstanceLock::Taken InstanceLock::takeIn(int folder, QString* problem) {
    const QByteArray name = QFile::encodeName(QFileInfo(m_path).fileName());
    for (int attempt = 0; attempt < 10; ++attempt) {
        struct stat there {};
        if (::fstatat(folder, name.constData(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
            !InstanceFolder::isOwnFile(there)) {
            // Not a lock file of this user's (a link, a FIFO): in a folder that only this user may open, it
            // can only be a mistake, and goes.
            if (!InstanceFolder::removeStray(folder, name)) {
                *problem = QStringLiteral("%1 is not a lock file of this user's, and cannot be removed: %2")
                               .arg(m_path, qt_error_string(errno));
                return Taken::failed;
            }
            continue;
        }
        FileDescriptor opened(::openat(folder, name.constData(),
                                       O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                                       0600));
        if (!opened) {
            // Something else came in its place meanwhile: looked at again.
            if (errno == ELOOP || errno == ENXIO || errno == EISDIR || errno == ENOENT)
                continue;
            *problem = QStringLiteral("The lock %1 cannot be opened: %2").arg(m_path, qt_error_string(errno));
            return Taken::failed;
        }
        struct stat held {};
        if (::fstat(opened.get(), &held) != 0 || !InstanceFolder::isOwnFile(held))
            continue;
        if (::flock(opened.get(), LOCK_EX | LOCK_NB) != 0) {
            if (errno == EWOULDBLOCK)
                return Taken::heldElsewhere;
            *problem = QStringLiteral("The lock %1 cannot be taken: %2").arg(m_path, qt_error_string(errno));
            return Taken::failed;
        }
        if (::fstatat(folder, name.constData(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
            isSameFile(held, there)) {
            m_held = std::move(opened);
            return Taken::taken;
        }
    }
    *problem = QStringLiteral("The lock %1 keeps being replaced.").arg(m_path);
    return Taken::failed;
}

bool InstanceLock::isHeldElsewhere() const {
    QString problem;
    const FileDescriptor folder = InstanceFolder::open(m_path, false, &problem);
    if (!folder)
        return false;
    const QByteArray name = QFile::encodeName(QFileInfo(m_path).fileName());
    struct stat there {};
    if (::fstatat(folder.get(), name.constData(), &there, AT_SYMLINK_NOFOLLOW) != 0 ||
        !InstanceFolder::isOwnFile(there))
        return false;
    const FileDescriptor opened(
        ::openat(folder.get(), name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat held {};
    if (!opened || ::fstat(opened.get(), &held) != 0 || !InstanceFolder::isOwnFile(held))
        return false;
    // The look holds the lock for no longer than itself: closing the descriptor lets it go.
    return ::flock(opened.get(), LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
}

void InstanceLock::keep() {
    if (!m_held)
        return;
    // Its folders mended first (closed to others again, made anew), as every start mends them.
    QString problem;
    const FileDescriptor folder = InstanceFolder::open(m_path, true, &problem);
    if (!folder)
        return;
    struct stat held {};
    struct stat there {};
    if (::fstat(m_held.get(), &held) == 0 &&
        ::fstatat(folder.get(), QFile::encodeName(QFileInfo(m_path).fileName()).constData(), &there,
                  AT_SYMLINK_NOFOLLOW) == 0 &&
        isSameFile(held, there))
        return;
    // A start that made the new file hands its link here and ends; then this process takes it.
    FileDescriptor previous = std::move(m_held);
    if (takeIn(folder.get(), &problem) != Taken::taken)
        m_held = std::move(previous);
}

} // namespace shelvara
