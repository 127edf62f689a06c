/*
 * Keeps the path of a socket as one line in a file beside the library's lock. Reading and writing
 * both open the lock's folder first and name files relative to that descriptor, so a folder path
 * changed meanwhile does not lead them elsewhere. The writer fills a file of another name and
 * renames it over the record.
 */
#include "app/shell/startup/SocketRecord.h"

#include "app/shell/startup/InstanceFolder.h"
#include "app/shell/startup/InstanceSocket.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace shelvara {

namespace {

const QByteArray recordName = QByteArrayLiteral("socket");

} // namespace

SocketRecord::SocketRecord(const QString& lock)
    : m_lock(lock), m_path(QFileInfo(lock).absolutePath() + u'/' + QString::fromLatin1(recordName)) {}

std::optional<QString> SocketRecord::read() const {
    QString problem;
    // The reason for a failure is dropped: the caller sees the same empty answer as for a missing
    // record.
    const FileDescriptor folder = InstanceFolder::open(m_lock, false, &problem);
    return folder ? readIn(folder.get()) : std::nullopt;
}

std::optional<QString> SocketRecord::readIn(int folder) {
    struct stat info {};
    if (::fstatat(folder, recordName.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
        !InstanceFolder::isOwnFile(info))
        return std::nullopt;
    // Should a FIFO take the file's place after the check above, O_NONBLOCK keeps the open from
    // waiting for a writer.
    const FileDescriptor opened(
        ::openat(folder, recordName.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!opened)
        return std::nullopt;
    // A line too long for this buffer shows no line end and is refused.
    char text[InstanceSocket::pathLimit + 2];
    ssize_t size = -1;
    if (::fstat(opened.get(), &info) == 0 && InstanceFolder::isOwnFile(info))
        size = ::pread(opened.get(), text, sizeof text, 0);
    // Only a whole line names a socket.
    const QByteArray read(text, std::max<ssize_t>(size, 0));
    const qsizetype end = read.indexOf('\n');
    // "/run/x" with its line end gives 6; without it, or after a failed read, -1; an empty line
    // gives 0.
    if (end <= 0)
        return std::nullopt;
    const QString path = QFile::decodeName(read.left(end));
    if (!QDir::isAbsolutePath(path) || !InstanceSocket::address(path))
        return std::nullopt;
    return path;
}

bool SocketRecord::write(const QString& socket, QString* problem) const {
    const FileDescriptor folder = InstanceFolder::open(m_lock, false, problem);
    if (!folder)
        return false;
    const QByteArray line = QFile::encodeName(socket) + '\n';
    // O_EXCL refuses a name already taken, such as one left by an earlier process with this id;
    // the next number is tried then.
    for (int attempt = 0; attempt < 10; ++attempt) {
        const QByteArray written =
            recordName + '.' + QByteArray::number(::getpid()) + '.' + QByteArray::number(attempt);
        FileDescriptor opened(::openat(folder.get(), written.constData(),
                                       O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC,
                                       0600));
        if (!opened && errno == EEXIST)
            continue;
        const bool whole =
            opened && ::write(opened.get(), line.constData(), size_t(line.size())) == line.size();
        // Kept before the close below, which may change errno.
        int error = errno;
        const bool made = bool(opened);
        opened.reset();
        if (whole && ::renameat(folder.get(), written.constData(), folder.get(), recordName.constData()) == 0)
            return true;
        if (whole)
            error = errno;
        // Only a file made here is removed, never another's.
        if (made)
            ::unlinkat(folder.get(), written.constData(), 0);
        *problem = QStringLiteral("%1 cannot be written: %2").arg(m_path, qt_error_string(error));
        return false;
    }
    *problem = QStringLiteral("%1 cannot be written.").arg(m_path);
    return false;
}

} // namespace shelvara
