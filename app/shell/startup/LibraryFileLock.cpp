#include "app/shell/startup/LibraryFileLock.h"

#include "platform/store/PersistentStoreCoordinator.h"

#include <QFile>
#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/vfs.h>

namespace shelvara {

namespace {

// Whether flock on the open file is carried out with the file system's record locks, which SQLite's own
// locks meet: NFS, SMB (old and new), CIFS, 9P, Lustre.
bool flockMeetsRecordLocks(int descriptor) {
    struct statfs system {};
    if (::fstatfs(descriptor, &system) != 0)
        return false;
    switch (static_cast<unsigned long>(system.f_type)) {
    case 0x6969UL:     // NFS
    case 0x517BUL:     // SMB
    case 0xFF534D42UL: // CIFS
    case 0xFE534D42UL: // SMB2
    case 0x01021997UL: // 9P
    case 0x0BD00BD0UL: // Lustre
        return true;
    default:
        return false;
    }
}

} // namespace

std::optional<LibraryFileLock::Identity> LibraryFileLock::heldIdentity() const {
    return m_held ? Identity::of(m_held.get()) : std::nullopt;
}

std::optional<LibraryFileLock::Identity> LibraryFileLock::identityAt(const QString& path) {
    struct stat info {};
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return Identity{quint64(info.st_dev), quint64(info.st_ino)};
}

bool LibraryFileLock::isOpenBesideTheLock() const {
    struct stat held {};
    if (!m_held || ::fstat(m_held.get(), &held) != 0)
        return bool(m_held);
    DIR* descriptors = ::opendir("/proc/self/fd");
    if (!descriptors)
        return true;
    bool besides = false;
    while (const dirent* entry = ::readdir(descriptors)) {
        char* end = nullptr;
        const long descriptor = std::strtol(entry->d_name, &end, 10);
        if (end == entry->d_name || *end != '\0' || descriptor == m_held.get() ||
            descriptor == ::dirfd(descriptors))
            continue;
        struct stat other {};
        if (::fstat(int(descriptor), &other) == 0 && other.st_dev == held.st_dev &&
            other.st_ino == held.st_ino) {
            besides = true;
            break;
        }
    }
    ::closedir(descriptors);
    return besides;
}

LibraryFileLock::~LibraryFileLock() {
    if (m_holdToTheEnd)
        m_held.release();
}

LibraryFileLock::Taken LibraryFileLock::take(QString* problem) {
    if (m_held)
        return Taken::taken;
    if (m_path.isEmpty())
        return Taken::notTaken;
    const QByteArray path = QFile::encodeName(m_path);
    const QString notRegular = QStringLiteral("The library %1 is not a regular file.").arg(m_path);
    for (int attempt = 0; attempt < 10; ++attempt) {
        // Not even opened when it is no regular file (a device, a FIFO, a folder).
        struct stat there {};
        const bool found = ::stat(path.constData(), &there) == 0;
        if (found && !S_ISREG(there.st_mode)) {
            *problem = notRegular;
            return Taken::notTaken;
        }
        // A new library is made as the store makes it: a log that another file left at its name is set
        // aside, not taken for the new file's.
        if (!found && errno == ENOENT)
            if (const auto made = platform::PersistentStoreCoordinator::makeStoreFile(m_path); !made) {
                *problem = made.error().message();
                return Taken::notTaken;
            }
        FileDescriptor opened(::open(path.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        if (!opened) {
            *problem =
                QStringLiteral("The library %1 cannot be opened: %2").arg(m_path, qt_error_string(errno));
            return Taken::notTaken;
        }
        struct stat held {};
        if (::fstat(opened.get(), &held) != 0 || !S_ISREG(held.st_mode)) {
            *problem = notRegular;
            return Taken::notTaken;
        }
        if (flockMeetsRecordLocks(opened.get())) {
            *problem = QStringLiteral("The library %1 is on a network file system.").arg(m_path);
            return Taken::notTaken;
        }
        if (::flock(opened.get(), LOCK_EX | LOCK_NB) != 0) {
            if (errno == EWOULDBLOCK)
                return Taken::heldElsewhere;
            if (errno == EINTR)
                continue;
            *problem =
                QStringLiteral("The library %1 cannot be locked: %2").arg(m_path, qt_error_string(errno));
            return Taken::notTaken;
        }
        // Replaced between its open and its lock, it is no longer the library's file: the one there is tried.
        if (::stat(path.constData(), &there) == 0 && there.st_dev == held.st_dev &&
            there.st_ino == held.st_ino) {
            m_held = std::move(opened);
            return Taken::taken;
        }
    }
    *problem = QStringLiteral("The library %1 keeps being replaced.").arg(m_path);
    return Taken::notTaken;
}

} // namespace shelvara
