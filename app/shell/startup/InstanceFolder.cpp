/*
 * Works out three nested folders from the lock's path and opens them from the top down, handing
 * OwnFolder the descriptor of the folder above each time. The first step that fails ends the walk
 * and leaves its reason in the caller's string. What stands at a name is then judged and cleared
 * relative to the opened folder's descriptor, which also serves as the lock between starts.
 */
#include "app/shell/startup/InstanceFolder.h"

#include "app/shell/startup/OwnFolder.h"
#include "platform/core/Paths.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

namespace shelvara {

FileDescriptor InstanceFolder::open(const QString& lock, bool mend, QString* problem) {
    // For /s/shelvara/instance-k/lock the three are /s/shelvara/instance-k, /s/shelvara and /s.
    const QString folder = QFileInfo(lock).absolutePath();
    const QString programFolder = QFileInfo(folder).absolutePath();
    const QString state = QFileInfo(programFolder).absolutePath();
    if (mend && !QDir().mkpath(state)) {
        *problem = QStringLiteral("The folder %1 cannot be made: %2")
                       .arg(state, platform::Paths::folderProblem(state));
        return {};
    }
    const FileDescriptor stateFolder(
        ::open(QFile::encodeName(state).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!stateFolder) {
        *problem =
            errno == ENOENT
                ? QStringLiteral("There is no folder %1.").arg(state)
                : QStringLiteral("The folder %1 cannot be read: %2").arg(state, qt_error_string(errno));
        return {};
    }
    const FileDescriptor program =
        OwnFolder::open(stateFolder.get(), programFolder, OwnFolder::closedToWrites, mend, problem);
    if (!program)
        return {};
    return OwnFolder::open(program.get(), folder, OwnFolder::closedToAll, mend, problem);
}

bool InstanceFolder::isOwnFile(const struct stat& info) {
    return S_ISREG(info.st_mode) && info.st_uid == ::geteuid();
}

bool InstanceFolder::removeStray(int folder, const QByteArray& name) {
    const QDeadlineTimer deadline(std::chrono::seconds(1));
    while (::flock(folder, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK && errno != EINTR)
            return false;
        // Another start still holds the folder after a second: errno is set so that the caller can
        // report a reason.
        if (deadline.hasExpired()) {
            errno = EWOULDBLOCK;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    struct stat there {};
    bool removed = true;
    // Looked at again under the lock, since another start may have put a proper file there
    // meanwhile. A name that is gone counts as removed; a folder goes only when empty.
    if (::fstatat(folder, name.constData(), &there, AT_SYMLINK_NOFOLLOW) == 0 && !isOwnFile(there))
        removed = ::unlinkat(folder, name.constData(), S_ISDIR(there.st_mode) ? AT_REMOVEDIR : 0) == 0 ||
                  errno == ENOENT;
    const int error = errno;
    ::flock(folder, LOCK_UN);
    // Unlocking may change errno, which callers turn into their message.
    errno = error;
    return removed;
}

} // namespace shelvara
