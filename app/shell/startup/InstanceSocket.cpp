/*
 * Chooses where sockets live and wraps the system calls that address, probe and identify them. The
 * server and the probe both go through the same address check, so a path that does not fit is
 * turned away before any bind or connect.
 */
#include "app/shell/startup/InstanceSocket.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace shelvara {

QString InstanceSocket::folder() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    struct stat info {};
    if (QDir::isAbsolutePath(runtime) && ::stat(QFile::encodeName(runtime).constData(), &info) == 0 &&
        S_ISDIR(info.st_mode) && info.st_uid == ::geteuid()) {
        const QString folder = QDir::cleanPath(runtime) + QStringLiteral("/shelvara");
        // Counted in encoded bytes, with 1 for the slash: a limit of 107 leaves the folder at most
        // 83.
        if (QFile::encodeName(folder).size() + 1 + nameLength <= pathLimit)
            return folder;
    }
    return QDir::tempPath() + QStringLiteral("/shelvara-%1").arg(::geteuid());
}

std::optional<sockaddr_un> InstanceSocket::address(const QString& path) {
    const QByteArray bytes = QFile::encodeName(path);
    if (bytes.isEmpty() || bytes.size() > pathLimit || bytes.contains('\0'))
        return std::nullopt;
    // Zeroed first, so the copied path, at most one byte short of the array, keeps its closing
    // zero.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, bytes.constData(), size_t(bytes.size()));
    return address;
}

bool InstanceSocket::answers(const QString& path) {
    const auto to = address(path);
    if (!to)
        return false;
    const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    // Without a probe nothing is known, and yes is the careful answer: the server unlinks a socket
    // that does not answer.
    if (probe < 0)
        return true;
    const bool connected = ::connect(probe, reinterpret_cast<const sockaddr*>(&*to), sizeof *to) == 0;
    const int error = errno;
    ::close(probe);
    // A full queue fails with EAGAIN, which counts as answering.
    return connected || (error != ECONNREFUSED && error != ENOENT && error != ENOTDIR);
}

std::optional<uid_t> InstanceSocket::peerUser(qintptr descriptor) {
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (descriptor < 0 || ::getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return std::nullopt;
    return credentials.uid;
}

} // namespace shelvara
