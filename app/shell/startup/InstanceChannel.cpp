#include "app/shell/startup/InstanceChannel.h"

#include "kit/model/BookLink.h"
#include "kit/persistence/DataPersistorService.h"
#include "platform/core/Paths.h"
#include "platform/core/TerminationSignals.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace shelvara {

namespace {

constexpr int requestTimeoutMs = 3000;
// How long a start waits at least for an instance that took its connection to greet it and to answer.
constexpr std::chrono::milliseconds leastAnswerWait{500};
// How often the instance looks whether its lock, its socket and its socket's name are still in place.
constexpr int watchMs = 1000;
const QByteArray openVerb = QByteArrayLiteral("open ");
const QByteArray activateVerb = QByteArrayLiteral("activate");
// The instance's first line to each start: the library it holds.
const QByteArray greetingVerb = QByteArrayLiteral("library ");
// The file beside the lock that names the instance's socket.
const QByteArray recordName = QByteArrayLiteral("socket");
// The longest path a local socket can have (the system's address holds it with its closing zero).
constexpr qsizetype socketPathLimit = qsizetype(sizeof(sockaddr_un::sun_path)) - 1;
// The socket's name: 16 hexadecimal digits and ".socket".
constexpr qsizetype socketNameLength = 16 + 7;

// A file descriptor, closed when it goes.
class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int descriptor) : m_descriptor(descriptor) {}
    Descriptor(Descriptor&& other) noexcept : m_descriptor(std::exchange(other.m_descriptor, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        std::swap(m_descriptor, other.m_descriptor);
        return *this;
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (m_descriptor >= 0)
            ::close(m_descriptor);
    }
    int get() const { return m_descriptor; }
    explicit operator bool() const { return m_descriptor >= 0; }

private:
    int m_descriptor = -1;
};

QByteArray encoded(const QString& path) {
    return QFile::encodeName(path);
}

// The name of the file or folder at the path, as the system takes it.
QByteArray nameOf(const QString& path) {
    return encoded(QFileInfo(path).fileName());
}

// The user id of the process at the other end of a connected local socket (as it was when that process
// connected or started listening); nothing when the system does not say.
std::optional<uid_t> peerUser(qintptr descriptor) {
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (descriptor < 0 || ::getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return std::nullopt;
    return credentials.uid;
}

// The folder that holds the sockets: "shelvara" in the user's runtime folder when that folder is the
// user's own and leaves room for a socket's name, else "shelvara-<user id>" in the temporary folder. Either
// is checked before each use, since another user may have made the second first.
QString socketFolder() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    struct stat info {};
    if (QDir::isAbsolutePath(runtime) && ::stat(encoded(runtime).constData(), &info) == 0 &&
        S_ISDIR(info.st_mode) && info.st_uid == ::geteuid()) {
        const QString folder = QDir::cleanPath(runtime) + QStringLiteral("/shelvara");
        if (encoded(folder).size() + 1 + socketNameLength <= socketPathLimit)
            return folder;
    }
    return QDir::tempPath() + QStringLiteral("/shelvara-%1").arg(::geteuid());
}

// The user's state folder, which every session of the user shares (unlike the runtime folder).
QString stateFolder() {
    const QString state = qEnvironmentVariable("XDG_STATE_HOME");
    return QDir::isAbsolutePath(state) ? QDir::cleanPath(state)
                                       : QDir::homePath() + QStringLiteral("/.local/state");
}

bool ownRegularFile(const struct stat& info) {
    return S_ISREG(info.st_mode) && info.st_uid == ::geteuid();
}

bool sameFile(const struct stat& one, const struct stat& other) {
    return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

// What others may do in the folder that holds the lock (nothing) and in the program's folder above it
// (read, not write); and in the socket's folder (nothing).
constexpr mode_t closedToAll = 077;
constexpr mode_t closedToWrites = 022;

// Why a folder with these properties cannot hold the lock, the socket or its name; nothing when it is a real
// folder of this user that gives others none of the permissions `closed`.
std::optional<QString> folderProblem(const QString& folder, const struct stat& info,
                                     mode_t closed = closedToAll) {
    if (!S_ISDIR(info.st_mode))
        return QStringLiteral("%1 is not a folder.").arg(folder);
    if (info.st_uid != ::geteuid())
        return QStringLiteral("The folder %1 belongs to another user (user id %2).")
            .arg(folder)
            .arg(info.st_uid);
    if ((info.st_mode & closed) != 0)
        return QStringLiteral("The folder %1 is open to other users (mode %2).")
            .arg(folder)
            .arg(uint(info.st_mode & 0777), 4, 8, QLatin1Char('0'));
    return std::nullopt;
}

// Why the folder at the path cannot hold the socket, or nothing when it is a real folder (not a link) of
// this user that no one else may open. `make` makes it first (mode 0700) when missing.
std::optional<QString> folderProblem(const QString& folder, bool make) {
    const QByteArray path = encoded(folder);
    if (make && ::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return QStringLiteral("The folder %1 cannot be made: %2").arg(folder, qt_error_string(errno));
    struct stat info {};
    if (::lstat(path.constData(), &info) != 0)
        return QStringLiteral("The folder %1 cannot be read: %2").arg(folder, qt_error_string(errno));
    return folderProblem(folder, info);
}

// Opens the folder at the path in the folder `parent`, not through a link, when it is a real folder of this
// user that gives others none of the permissions `closed`; nothing otherwise (the reason in `problem`). With
// `mend`, it is made (mode 0700) when missing, what stands in its place when it is this user's and not a
// folder (a link, a file, a FIFO) is removed first, and a folder of this user's that gives others more is
// closed to them: the folder is the program's own, and every start must find the lock in it, whatever became
// of it. No folder is ever removed, so nothing that a start made meanwhile is lost.
Descriptor openOwnFolder(int parent, const QString& folder, mode_t closed, bool mend, QString* problem) {
    const QByteArray name = nameOf(folder);
    for (int attempt = 0; attempt < 5; ++attempt) {
        struct stat there {};
        if (::fstatat(parent, name.constData(), &there, AT_SYMLINK_NOFOLLOW) != 0) {
            const int error = errno;
            if (error == ENOENT && mend) {
                if (::mkdirat(parent, name.constData(), 0700) == 0 || errno == EEXIST)
                    continue;
                *problem =
                    QStringLiteral("The folder %1 cannot be made: %2").arg(folder, qt_error_string(errno));
                return {};
            }
            *problem =
                error == ENOENT
                    ? QStringLiteral("There is no folder %1.").arg(folder)
                    : QStringLiteral("The folder %1 cannot be read: %2").arg(folder, qt_error_string(error));
            return {};
        }
        if (!S_ISDIR(there.st_mode)) {
            if (there.st_uid != ::geteuid()) {
                *problem = QStringLiteral("%1 is not a folder, and belongs to another user (user id %2).")
                               .arg(folder)
                               .arg(there.st_uid);
                return {};
            }
            if (!mend) {
                *problem = QStringLiteral("%1 is not a folder.").arg(folder);
                return {};
            }
            // Removed, not followed: a link goes, not what it leads to.
            if (::unlinkat(parent, name.constData(), 0) == 0 || errno == ENOENT || errno == EISDIR)
                continue;
            *problem = QStringLiteral("%1 is not a folder, and cannot be removed: %2")
                           .arg(folder, qt_error_string(errno));
            return {};
        }
        Descriptor opened(
            ::openat(parent, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        struct stat info {};
        if (!opened || ::fstat(opened.get(), &info) != 0) {
            // Replaced meanwhile: looked at again.
            if (errno == ENOENT || errno == ENOTDIR || errno == ELOOP)
                continue;
            *problem = QStringLiteral("The folder %1 cannot be read: %2").arg(folder, qt_error_string(errno));
            return {};
        }
        // Opened to others (by a chmod, or made so by mkdir -p): closed again, through the descriptor, so
        // that only the folder just checked changes. Where the file system keeps no modes (vfat, SMB), the
        // folder stays as it was, and is not used.
        if (mend && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & closed) != 0 &&
            ::fchmod(opened.get(), info.st_mode & 07777 & ~closed) == 0)
            ::fstat(opened.get(), &info);
        if (const auto why = folderProblem(folder, info, closed)) {
            *problem = *why;
            return {};
        }
        return opened;
    }
    *problem = QStringLiteral("The folder %1 keeps being replaced.").arg(folder);
    return {};
}

// Opens the folder that holds the lock at the path (and the socket's name beside it), "instance-<key>" in
// the program's folder "shelvara" of the user's state folder, as openOwnFolder does: the program's folder
// closed to others' writes, the lock's own closed to others. The state folder itself is the user's choice,
// and is only made (as mkdir -p makes it) when missing, with `mend`.
Descriptor openLockFolder(const QString& lock, bool mend, QString* problem) {
    const QString folder = QFileInfo(lock).absolutePath();
    const QString programFolder = QFileInfo(folder).absolutePath();
    const QString state = QFileInfo(programFolder).absolutePath();
    if (mend && !QDir().mkpath(state)) {
        *problem = QStringLiteral("The folder %1 cannot be made: %2")
                       .arg(state, platform::Paths::folderProblem(state));
        return {};
    }
    const Descriptor stateFolder(::open(encoded(state).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!stateFolder) {
        *problem =
            errno == ENOENT
                ? QStringLiteral("There is no folder %1.").arg(state)
                : QStringLiteral("The folder %1 cannot be read: %2").arg(state, qt_error_string(errno));
        return {};
    }
    const Descriptor program = openOwnFolder(stateFolder.get(), programFolder, closedToWrites, mend, problem);
    if (!program)
        return {};
    return openOwnFolder(program.get(), folder, closedToAll, mend, problem);
}

// Removes what stands at `name` in the private folder and is not a regular file of this user's (a link, a
// FIFO, an empty folder), one start at a time: a start that saw the same a moment ago must not remove the
// lock file made since. False (the reason in errno) when it stays.
bool removeStray(int folder, const QByteArray& name) {
    const QDeadlineTimer deadline(std::chrono::seconds(1));
    while (::flock(folder, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK && errno != EINTR)
            return false;
        if (deadline.hasExpired()) {
            errno = EWOULDBLOCK;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    struct stat there {};
    bool removed = true;
    if (::fstatat(folder, name.constData(), &there, AT_SYMLINK_NOFOLLOW) == 0 && !ownRegularFile(there))
        removed = ::unlinkat(folder, name.constData(), S_ISDIR(there.st_mode) ? AT_REMOVEDIR : 0) == 0 ||
                  errno == ENOENT;
    const int error = errno;
    ::flock(folder, LOCK_UN);
    errno = error;
    return removed;
}

// The system's address of a local socket at the path; nothing when the path does not fit.
std::optional<sockaddr_un> socketAddress(const QString& path) {
    const QByteArray bytes = encoded(path);
    if (bytes.isEmpty() || bytes.size() > socketPathLimit || bytes.contains('\0'))
        return std::nullopt;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, bytes.constData(), size_t(bytes.size()));
    return address;
}

// The socket named in the file "socket" of the folder: a whole line naming an absolute path that fits a
// socket's address, in a regular file of this user's (nothing else there is opened).
std::optional<QString> recordIn(int folder) {
    struct stat info {};
    if (::fstatat(folder, recordName.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !ownRegularFile(info))
        return std::nullopt;
    const int descriptor =
        ::openat(folder, recordName.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0)
        return std::nullopt;
    char text[socketPathLimit + 2];
    ssize_t size = -1;
    if (::fstat(descriptor, &info) == 0 && ownRegularFile(info))
        size = ::pread(descriptor, text, sizeof text, 0);
    ::close(descriptor);
    // Only a whole line names a socket.
    const QByteArray read(text, std::max<ssize_t>(size, 0));
    const qsizetype end = read.indexOf('\n');
    if (end <= 0)
        return std::nullopt;
    const QString path = QFile::decodeName(read.left(end));
    if (!QDir::isAbsolutePath(path) || !socketAddress(path))
        return std::nullopt;
    return path;
}

// Whether a process listens on the socket at the path; one too busy to take the connection at once counts.
// Only a path where nothing is, or nothing listens, answers no.
bool answers(const QString& path) {
    const auto address = socketAddress(path);
    if (!address)
        return false;
    const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (probe < 0)
        return true;
    const bool connected =
        ::connect(probe, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) == 0;
    const int error = errno;
    ::close(probe);
    return connected || (error != ECONNREFUSED && error != ENOENT && error != ENOTDIR);
}

// Waits for `done` (given how long it may wait) in short steps, for at most `timeout`: false when it did not
// come, and at once when the process is asked to end, which the start hears only between the steps.
bool waitInSteps(std::chrono::milliseconds timeout, const std::function<bool(int)>& done) {
    const QDeadlineTimer deadline(timeout);
    for (;;) {
        if (platform::TerminationSignals::received())
            return false;
        const qint64 left = deadline.remainingTime();
        if (done(int(std::min<qint64>(left, 100))))
            return true;
        if (deadline.hasExpired())
            return false;
    }
}

} // namespace

InstanceChannel::Address InstanceChannel::defaultAddress() {
    const QString container =
        platform::Paths::groupContainer().value_or(platform::Paths::groupContainerLocation());
    const QString fileName = DataPersistorService::storeName + DataPersistorService::storeFileExtension;
    // The library's real file, whichever links lead to it (one that is not there yet: in the real folder).
    QString library = QFileInfo(container + QLatin1Char('/') + fileName).canonicalFilePath();
    if (library.isEmpty()) {
        const QString folder = QFileInfo(container).canonicalFilePath();
        library = (folder.isEmpty() ? QDir(container).absolutePath() : folder) + QLatin1Char('/') + fileName;
    }
    // Known by what every path to it shares, a bind mount too, and a copy does not: its folder's device and
    // inode, and its name (the file itself may not be there yet). A folder that is not there (that cannot be
    // made) leaves only its path.
    const QFileInfo file(library);
    struct stat folder {};
    const QByteArray identity = ::stat(encoded(file.absolutePath()).constData(), &folder) == 0
                                    ? QByteArray::number(quint64(folder.st_dev)) + ':' +
                                          QByteArray::number(quint64(folder.st_ino)) + '/' +
                                          encoded(file.fileName())
                                    : encoded(library);
    const QString key =
        QString::fromLatin1(QCryptographicHash::hash(identity, QCryptographicHash::Sha256).toHex().left(16));
    return {stateFolder() + QStringLiteral("/shelvara/instance-") + key + QStringLiteral("/lock"),
            socketFolder() + QLatin1Char('/') + key + QStringLiteral(".socket"), key};
}

InstanceChannel::InstanceChannel(Address address, QObject* parent)
    : QObject(parent), m_address(std::move(address)) {}

InstanceChannel::~InstanceChannel() {
    stopListening();
    if (!m_holdToTheEnd)
        releaseLock();
}

bool InstanceChannel::checkSocketFolder() {
    if (const auto problem = folderProblem(QFileInfo(m_address.socket).absolutePath(), true)) {
        m_lastError = *problem;
        return false;
    }
    return true;
}

std::optional<QString> InstanceChannel::recordedSocket() const {
    QString problem;
    const Descriptor folder = openLockFolder(m_address.lock, false, &problem);
    return folder ? recordIn(folder.get()) : std::nullopt;
}

InstanceChannel::ForwardResult InstanceChannel::forward(const QString& link,
                                                        std::chrono::milliseconds timeout) {
    // The socket the instance named (in a runtime folder of its own, maybe), else this one's.
    std::optional<QString> unsafeFolder;
    std::optional<QString> otherLibrary;
    const auto recorded = recordedSocket();
    if (recorded && *recorded != m_address.socket) {
        const QString folder = QFileInfo(*recorded).absolutePath();
        const auto problem = QFileInfo::exists(folder) ? folderProblem(folder, false) : std::nullopt;
        // Nothing is sent through a folder that others may open. The holder of the lock finds there at most
        // an instance whose lock file was removed: for it, such a name is one left by an earlier holder.
        if (problem) {
            if (m_lock < 0)
                unsafeFolder = *problem;
        } else if (QFileInfo::exists(folder)) {
            const ForwardResult result = forwardTo(*recorded, link, timeout);
            if (result == ForwardResult::otherLibrary)
                otherLibrary = m_lastError;
            else if (result != ForwardResult::noInstance)
                return result;
        }
    }
    if (!checkSocketFolder())
        return ForwardResult::unsafe;
    const ForwardResult result = forwardTo(m_address.socket, link, timeout);
    if (result == ForwardResult::noInstance && unsafeFolder) {
        m_lastError = *unsafeFolder;
        return ForwardResult::unsafe;
    }
    if (result == ForwardResult::noInstance && otherLibrary) {
        m_lastError = *otherLibrary;
        return ForwardResult::otherLibrary;
    }
    return result;
}

InstanceChannel::ForwardResult InstanceChannel::forwardTo(const QString& socketPath, const QString& link,
                                                          std::chrono::milliseconds timeout) {
    // Only a socket is asked: a link at its path is not followed.
    struct stat there {};
    if (::lstat(QFile::encodeName(socketPath).constData(), &there) != 0 || !S_ISSOCK(there.st_mode))
        return ForwardResult::noInstance;
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    const auto connected = [&socket] { return socket.state() == QLocalSocket::ConnectedState; };
    waitInSteps(timeout, [&](int step) {
        tellWaiting();
        return socket.waitForConnected(step) || socket.state() == QLocalSocket::UnconnectedState;
    });
    if (!connected())
        return ForwardResult::noInstance;
    if (const auto owner = peerUser(socket.socketDescriptor()); owner != ::geteuid()) {
        socket.abort();
        m_lastError = owner ? QStringLiteral("The socket %1 is held by another user (user id %2).")
                                  .arg(socketPath)
                                  .arg(*owner)
                            : QStringLiteral("The socket %1 does not tell who holds it.").arg(socketPath);
        return ForwardResult::unsafe;
    }
    // The instance's lines: its greeting, then its answer. Nothing when none came whole in time.
    QByteArray received;
    const auto nextLine = [&]() -> std::optional<QByteArray> {
        for (;;) {
            received.append(socket.readAll());
            if (const qsizetype end = received.indexOf('\n'); end >= 0) {
                const QByteArray line = received.left(end);
                received.remove(0, end + 1);
                return line;
            }
            if (received.size() > maximumRequestSize || !connected() || !waitInSteps(timeout, [&](int step) {
                    tellWaiting();
                    return socket.waitForReadyRead(step) || !connected();
                }))
                return std::nullopt;
        }
    };
    const auto notAnswered = [&] {
        // An instance that lets its socket go as it ends closes the connections it has not answered: this
        // start then finds none.
        if (received.isEmpty() && !connected() && socket.bytesAvailable() == 0)
            return ForwardResult::noInstance;
        m_lastError = QStringLiteral("The running instance did not answer.");
        return ForwardResult::refused;
    };
    // Only the instance of this very library gets the request: a name copied with the library's folder, or
    // one left over, may lead to another library's.
    const auto greeting = nextLine();
    if (!greeting)
        return notAnswered();
    if (*greeting != greetingVerb + m_address.library.toUtf8()) {
        socket.abort();
        m_lastError =
            greeting->startsWith(greetingVerb)
                ? QStringLiteral("The Shelvara that answers on %1 holds another library.").arg(socketPath)
                : QStringLiteral("What answers on %1 is not Shelvara.").arg(socketPath);
        return ForwardResult::otherLibrary;
    }
    QByteArray request = link.isEmpty() ? activateVerb : openVerb + link.toUtf8();
    request.append('\n');
    socket.write(request);
    waitInSteps(timeout, [&](int step) {
        tellWaiting();
        return socket.waitForBytesWritten(step) || socket.bytesToWrite() == 0 || !connected();
    });
    if (!connected() && socket.bytesAvailable() == 0)
        return ForwardResult::noInstance;
    if (socket.bytesToWrite() > 0) {
        m_lastError = QStringLiteral("The running instance did not take the request.");
        return ForwardResult::refused;
    }
    const auto reply = nextLine();
    if (!reply)
        return notAnswered();
    if (*reply == "ok")
        return ForwardResult::delivered;
    m_lastError = reply->startsWith("error ") ? QString::fromUtf8(reply->mid(6))
                                              : QStringLiteral("The running instance did not answer.");
    return ForwardResult::refused;
}

InstanceChannel::Lock InstanceChannel::takeLock() {
    if (m_lock >= 0)
        return Lock::taken;
    QString problem;
    const Descriptor folder = openLockFolder(m_address.lock, true, &problem);
    if (!folder) {
        m_lastError = problem;
        return Lock::failed;
    }
    return takeLockIn(folder.get());
}

InstanceChannel::Lock InstanceChannel::takeLockIn(int folder) {
    const QString& lockPath = m_address.lock;
    const QByteArray name = nameOf(lockPath);
    // A lock file removed or replaced between its open and its lock is no longer the library's lock, and
    // holding it would let a later start take the one now at the path: the one there is tried instead.
    for (int attempt = 0; attempt < 10; ++attempt) {
        struct stat there {};
        if (::fstatat(folder, name.constData(), &there, AT_SYMLINK_NOFOLLOW) == 0 && !ownRegularFile(there)) {
            // Not a lock file of this user's (a link, a FIFO): in a folder that only this user may open, it
            // can only be a mistake, and goes.
            if (!removeStray(folder, name)) {
                m_lastError =
                    QStringLiteral("%1 is not a lock file of this user's, and cannot be removed: %2")
                        .arg(lockPath, qt_error_string(errno));
                return Lock::failed;
            }
            continue;
        }
        const int descriptor =
            ::openat(folder, name.constData(),
                     O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
        if (descriptor < 0) {
            // Something else came in its place meanwhile: looked at again.
            if (errno == ELOOP || errno == ENXIO || errno == EISDIR || errno == ENOENT)
                continue;
            m_lastError =
                QStringLiteral("The lock %1 cannot be opened: %2").arg(lockPath, qt_error_string(errno));
            return Lock::failed;
        }
        struct stat held {};
        if (::fstat(descriptor, &held) != 0 || !ownRegularFile(held)) {
            ::close(descriptor);
            continue;
        }
        if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            ::close(descriptor);
            if (error == EWOULDBLOCK)
                return Lock::heldElsewhere;
            m_lastError =
                QStringLiteral("The lock %1 cannot be taken: %2").arg(lockPath, qt_error_string(error));
            return Lock::failed;
        }
        if (::fstatat(folder, name.constData(), &there, AT_SYMLINK_NOFOLLOW) == 0 && sameFile(held, there)) {
            m_lock = descriptor;
            return Lock::taken;
        }
        ::close(descriptor);
    }
    m_lastError = QStringLiteral("The lock %1 keeps being replaced.").arg(lockPath);
    return Lock::failed;
}

void InstanceChannel::releaseLock() {
    if (m_lock >= 0)
        ::close(std::exchange(m_lock, -1));
}

void InstanceChannel::keepReachable() {
    if (m_lock < 0 || m_listener < 0)
        return;
    keepLock();
    keepSocket();
    keepSocketName();
}

void InstanceChannel::keepLock() {
    // Its folders mended first (closed to others again, made anew), as every start mends them.
    QString problem;
    const Descriptor folder = openLockFolder(m_address.lock, true, &problem);
    if (!folder)
        return;
    struct stat held {};
    struct stat there {};
    if (::fstat(m_lock, &held) == 0 &&
        ::fstatat(folder.get(), nameOf(m_address.lock).constData(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
        sameFile(held, there))
        return;
    // The file at the path is a new one (or none): this instance takes the one there once it is free (a
    // start that made it hands its link here and ends). Until then it keeps the old one, which still tells
    // the system that it runs.
    const int previous = std::exchange(m_lock, -1);
    const QString previousError = m_lastError;
    if (takeLockIn(folder.get()) == Lock::taken) {
        ::close(previous);
        return;
    }
    m_lock = previous;
    m_lastError = previousError;
}

void InstanceChannel::keepSocket() {
    struct stat there {};
    if (::lstat(encoded(m_address.socket).constData(), &there) == 0 && S_ISSOCK(there.st_mode) &&
        there.st_dev == m_socketDevice && there.st_ino == m_socketInode) {
        m_saidOfSocket.clear();
        return;
    }
    // The socket's file went (a cleaner of temporary folders removed it, or its folder), or something else
    // stands in its place: this instance listens anew at the path, so that starts keep finding it.
    if (checkSocketFolder() && bindSocket()) {
        m_saidOfSocket.clear();
        return;
    }
    sayOnce(m_saidOfSocket,
            QStringLiteral("Shelvara: later starts cannot reach this one: %1").arg(m_lastError));
}

void InstanceChannel::keepSocketName() {
    // The name is this instance's to keep while it holds the lock (and no one else's).
    QString problem;
    const Descriptor folder = openLockFolder(m_address.lock, false, &problem);
    if ((folder && recordIn(folder.get()) == m_address.socket) || recordSocket()) {
        m_saidOfSocketName.clear();
        return;
    }
    sayOnce(m_saidOfSocketName,
            QStringLiteral("Shelvara: the socket cannot be named for later starts: %1").arg(m_lastError));
}

bool InstanceChannel::recordSocket() {
    QString problem;
    const Descriptor folder = openLockFolder(m_address.lock, false, &problem);
    if (!folder) {
        m_lastError = problem;
        return false;
    }
    const QString record = QFileInfo(m_address.lock).absolutePath() + u'/' + QString::fromLatin1(recordName);
    const QByteArray line = encoded(m_address.socket) + '\n';
    // Written whole under a name of its own, then put in the name's place at once (in the place of whatever
    // stood there: a link is replaced, not followed): a start reading meanwhile finds one line or the other.
    for (int attempt = 0; attempt < 10; ++attempt) {
        const QByteArray written =
            recordName + '.' + QByteArray::number(::getpid()) + '.' + QByteArray::number(attempt);
        const int descriptor =
            ::openat(folder.get(), written.constData(),
                     O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600);
        if (descriptor < 0 && errno == EEXIST)
            continue;
        const bool whole =
            descriptor >= 0 && ::write(descriptor, line.constData(), size_t(line.size())) == line.size();
        int error = errno;
        if (descriptor >= 0)
            ::close(descriptor);
        if (whole && ::renameat(folder.get(), written.constData(), folder.get(), recordName.constData()) == 0)
            return true;
        if (whole)
            error = errno;
        if (descriptor >= 0)
            ::unlinkat(folder.get(), written.constData(), 0);
        m_lastError = QStringLiteral("%1 cannot be written: %2").arg(record, qt_error_string(error));
        return false;
    }
    m_lastError = QStringLiteral("%1 cannot be written.").arg(record);
    return false;
}

std::optional<QString> InstanceChannel::blockedBecause(bool holding) const {
    const auto folderAt = [](const QString& path) {
        struct stat there {};
        return ::lstat(encoded(path).constData(), &there) == 0 && S_ISDIR(there.st_mode);
    };
    const QString what = holding
                             ? QStringLiteral("Later starts could not reach this Shelvara")
                             : QStringLiteral("Shelvara already runs on this library but cannot be reached");
    const QString record = QFileInfo(m_address.lock).absolutePath() + u'/' + QString::fromLatin1(recordName);
    if (folderAt(record))
        return QStringLiteral("%1: a folder stands in the place of %2, which names its socket. Remove it, "
                              "then start Shelvara again.")
            .arg(what, record);
    // The socket the instance named, else the one it would listen on from this session.
    const QString socket = (holding ? std::nullopt : recordedSocket()).value_or(m_address.socket);
    if (folderAt(socket))
        return QStringLiteral("%1: a folder stands in the place of its socket %2. Remove it, then start "
                              "Shelvara again.")
            .arg(what, socket);
    return std::nullopt;
}

void InstanceChannel::sayOnce(QString& said, const QString& message) {
    if (said == message)
        return;
    said = message;
    qWarning().noquote() << message;
}

void InstanceChannel::tellWaiting() {
    if (m_waitingFor.isEmpty() || !m_tellAt.hasExpired())
        return;
    emit waiting(std::exchange(m_waitingFor, QString()));
}

InstanceChannel::Claim InstanceChannel::claim(const QString& link, std::chrono::milliseconds patience) {
    const QDeadlineTimer deadline(patience);
    m_tellAt = QDeadlineTimer(quietWait);
    bool told = false;
    // Whatever the claim ends with, nothing more is said of its wait.
    const auto done = [this](Claim claimed) {
        m_waitingFor.clear();
        return claimed;
    };
    for (;;) {
        const Lock lock = takeLock();
        if (lock == Lock::failed) {
            // Without a lock that belongs to the library, a start asks once, and runs no program when nobody
            // answers: it could not make sure that it would be the only one.
            const QString reason = m_lastError;
            switch (forward(link)) {
            case ForwardResult::delivered:
                return done(Claim::delivered);
            case ForwardResult::refused:
                return done(Claim::refused);
            case ForwardResult::unsafe:
            case ForwardResult::otherLibrary:
            case ForwardResult::noInstance:
                break;
            }
            m_lastError = reason;
            return done(Claim::unlocked);
        }
        if (lock == Lock::heldElsewhere && !told) {
            told = true;
            m_waitingFor =
                QStringLiteral(
                    "Shelvara already runs on this library (it holds the lock %1) but has not taken "
                    "the request yet: waiting for it, at most %2 s.")
                    .arg(m_address.lock)
                    .arg(std::chrono::duration_cast<std::chrono::seconds>(patience).count());
        }
        // The instance answers once it is up: until then its socket is missing, or one that a killed
        // instance left, which nobody answers on. With the lock taken, an instance that answers all the
        // same lost its lock file (removed by hand, say) and is the one instance still. However little of
        // the patience is left, one that answers is given a moment: slow by a moment, it has not refused.
        const ForwardResult forwarded =
            forward(link, std::max(std::chrono::milliseconds(deadline.remainingTime()), leastAnswerWait));
        if (forwarded == ForwardResult::delivered) {
            releaseLock();
            return done(Claim::delivered);
        }
        // Asked to end meanwhile, the start stops waiting, whatever the instance did not answer yet.
        if (platform::TerminationSignals::received()) {
            releaseLock();
            return done(Claim::stopped);
        }
        if (forwarded == ForwardResult::refused) {
            releaseLock();
            return done(Claim::refused);
        }
        // Unsafe to reach, a running instance is not joined by a second one either.
        if (forwarded == ForwardResult::unsafe)
            return done(lock == Lock::taken ? Claim::unsafe : Claim::unreachable);
        // What no start removes, and what would keep starts from finding the instance for as long as it
        // runs, is said at once rather than waited out.
        if (const auto why = blockedBecause(lock == Lock::taken)) {
            releaseLock();
            m_lastError = *why;
            return done(Claim::blocked);
        }
        if (lock == Lock::taken)
            return done(Claim::instance);
        if (deadline.hasExpired()) {
            m_lastError = QStringLiteral("The running instance did not answer within %1 s.")
                              .arg(std::chrono::duration_cast<std::chrono::seconds>(patience).count());
            return done(Claim::unanswered);
        }
        tellWaiting();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

bool InstanceChannel::listen() {
    if (isListening())
        return true;
    if (!checkSocketFolder())
        return false;
    switch (takeLock()) {
    case Lock::taken:
        break;
    case Lock::heldElsewhere:
        m_lastError = QStringLiteral("Another instance holds the lock %1.").arg(m_address.lock);
        return false;
    case Lock::failed:
        return false;
    }
    if (!bindSocket())
        return false;
    if (!recordSocket())
        sayOnce(m_saidOfSocketName,
                QStringLiteral("Shelvara: the socket cannot be named for later starts: %1").arg(m_lastError));
    m_watch = new QTimer(this);
    m_watch->setInterval(watchMs);
    connect(m_watch, &QTimer::timeout, this, &InstanceChannel::keepReachable);
    m_watch->start();
    return true;
}

bool InstanceChannel::bindSocket() {
    const auto address = socketAddress(m_address.socket);
    if (!address) {
        m_lastError = QStringLiteral("The socket's path %1 is longer than %2 bytes.")
                          .arg(m_address.socket)
                          .arg(socketPathLimit);
        return false;
    }
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listener < 0) {
        m_lastError = QStringLiteral("No socket can be made: %1").arg(qt_error_string(errno));
        return false;
    }
    const QByteArray path = encoded(m_address.socket);
    const auto fail = [&](const QString& reason) {
        ::close(listener);
        m_lastError = reason;
        return false;
    };
    for (int attempt = 0;; ++attempt) {
        if (::bind(listener, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) == 0)
            break;
        if (errno != EADDRINUSE || attempt == 2)
            return fail(QStringLiteral("The socket %1 cannot be made: %2")
                            .arg(m_address.socket, qt_error_string(errno)));
        // Something stands at the path. Only the holder of the lock listens, so a socket that nobody answers
        // on was left by an instance that was killed, and goes, as does what is no socket (a link, which is
        // not followed, a FIFO, a file); a socket that answers belongs to a running instance (one whose lock
        // file was removed) and stays, and so does a folder.
        struct stat there {};
        if (::lstat(path.constData(), &there) == 0) {
            if (S_ISDIR(there.st_mode))
                return fail(QStringLiteral("The socket %1 cannot be made: a folder stands there.")
                                .arg(m_address.socket));
            if (S_ISSOCK(there.st_mode) && answers(m_address.socket))
                return fail(QStringLiteral("Another instance answers on %1.").arg(m_address.socket));
        }
        ::unlink(path.constData());
    }
    struct stat info {};
    if (::chmod(path.constData(), 0600) != 0 || ::lstat(path.constData(), &info) != 0 ||
        ::listen(listener, SOMAXCONN) != 0) {
        const QString reason = qt_error_string(errno);
        ::unlink(path.constData());
        return fail(QStringLiteral("The socket %1 cannot be made: %2").arg(m_address.socket, reason));
    }
    // The socket made before, whose file went, takes no new connection: those already waiting on it are
    // answered first.
    if (m_listener >= 0) {
        accept();
        delete std::exchange(m_notifier, nullptr);
        ::close(m_listener);
    }
    m_listener = listener;
    m_socketDevice = info.st_dev;
    m_socketInode = info.st_ino;
    m_notifier = new QSocketNotifier(qintptr(m_listener), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &InstanceChannel::accept);
    return true;
}

bool InstanceChannel::isListening() const {
    return m_listener >= 0;
}

void InstanceChannel::stopListening() {
    delete std::exchange(m_watch, nullptr);
    delete std::exchange(m_notifier, nullptr);
    if (m_listener < 0)
        return;
    // Only the socket this instance made goes: one at the path now belongs to a later instance.
    const QByteArray path = encoded(m_address.socket);
    struct stat info {};
    if (::lstat(path.constData(), &info) == 0 && S_ISSOCK(info.st_mode) && info.st_dev == m_socketDevice &&
        info.st_ino == m_socketInode)
        ::unlink(path.constData());
    ::close(std::exchange(m_listener, -1));
}

void InstanceChannel::letGo() {
    stopListening();
    releaseLock();
}

void InstanceChannel::accept() {
    for (;;) {
        const int descriptor = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (descriptor < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (peerUser(descriptor) != ::geteuid()) {
            qWarning().noquote() << "Shelvara: closed a connection from a process of another user";
            ::close(descriptor);
            continue;
        }
        auto* socket = new QLocalSocket(this);
        if (!socket->setSocketDescriptor(descriptor, QLocalSocket::ConnectedState, QIODevice::ReadWrite)) {
            ::close(descriptor);
            delete socket;
            continue;
        }
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readRequest(socket); });
        // Said first: the start hands its request over only to the instance of its own library.
        socket->write(greetingVerb + m_address.library.toUtf8() + '\n');
        QPointer<QLocalSocket> guard(socket);
        QTimer::singleShot(requestTimeoutMs, socket, [guard] {
            if (guard && guard->state() == QLocalSocket::ConnectedState)
                guard->abort();
        });
        if (socket->bytesAvailable() > 0)
            readRequest(socket);
    }
}

void InstanceChannel::readRequest(QLocalSocket* socket) {
    if (socket->property("answered").toBool()) {
        socket->readAll();
        return;
    }
    QByteArray buffer = socket->property("request").toByteArray();
    buffer.append(socket->read(maximumRequestSize + 1 - buffer.size()));
    const qsizetype end = buffer.indexOf('\n');
    if (end < 0) {
        if (buffer.size() > maximumRequestSize) {
            qWarning().noquote() << "Shelvara: refused a request from another instance: it is too long";
            answer(socket, QByteArrayLiteral("error The request is too long."));
        } else {
            socket->setProperty("request", buffer);
        }
        return;
    }
    const QByteArray line = buffer.left(end);
    const QString text = QString::fromUtf8(line);
    if (text.toUtf8() != line) {
        qWarning().noquote() << "Shelvara: refused a request from another instance: it is not UTF-8 text";
        answer(socket, QByteArrayLiteral("error The request is not text."));
        return;
    }
    if (line == activateVerb) {
        answer(socket, QByteArrayLiteral("ok"));
        emit activateRequested();
        return;
    }
    if (line.startsWith(openVerb)) {
        const QString link = text.mid(openVerb.size());
        if (auto id = BookLink::bookId(link); !id) {
            qWarning().noquote() << "Shelvara: ignored a link from another instance:" << id.error().message();
            answer(socket, "error " + id.error().message().toUtf8());
            return;
        }
        answer(socket, QByteArrayLiteral("ok"));
        emit openRequested(link);
        return;
    }
    qWarning().noquote() << "Shelvara: refused an unknown request from another instance";
    answer(socket, QByteArrayLiteral("error Unknown request."));
}

void InstanceChannel::answer(QLocalSocket* socket, const QByteArray& reply) {
    socket->setProperty("answered", true);
    socket->write(reply + '\n');
    socket->flush();
    socket->disconnectFromServer();
}

} // namespace shelvara
