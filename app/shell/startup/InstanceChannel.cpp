#include "app/shell/startup/InstanceChannel.h"

#include "kit/model/BookLink.h"
#include "kit/persistence/DataPersistorService.h"
#include "platform/core/Paths.h"
#include "platform/core/TerminationSignals.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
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
// How often the instance looks whether its lock file is still in place.
constexpr int lockWatchMs = 1000;
const QByteArray openVerb = QByteArrayLiteral("open ");
const QByteArray activateVerb = QByteArrayLiteral("activate");
// The longest path a local socket can have (the system's address holds it with its closing zero).
constexpr qsizetype socketPathLimit = qsizetype(sizeof(sockaddr_un::sun_path)) - 1;
// The socket's name: 16 hexadecimal digits and ".socket".
constexpr qsizetype socketNameLength = 16 + 7;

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
    if (QDir::isAbsolutePath(runtime) && ::stat(QFile::encodeName(runtime).constData(), &info) == 0 &&
        S_ISDIR(info.st_mode) && info.st_uid == ::geteuid()) {
        const QString folder = QDir::cleanPath(runtime) + QStringLiteral("/shelvara");
        if (QFile::encodeName(folder).size() + 1 + socketNameLength <= socketPathLimit)
            return folder;
    }
    return QDir::tempPath() + QStringLiteral("/shelvara-%1").arg(::geteuid());
}

// Why the folder cannot hold the lock or the socket, or nothing when it is a real folder (not a link) of
// this user that no one else may open. `make` makes it first (mode 0700) when missing.
std::optional<QString> folderProblem(const QString& folder, bool make) {
    const QByteArray path = QFile::encodeName(folder);
    if (make && ::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return QStringLiteral("The folder %1 cannot be made: %2").arg(folder, qt_error_string(errno));
    struct stat info {};
    if (::lstat(path.constData(), &info) != 0)
        return QStringLiteral("The folder %1 cannot be read: %2").arg(folder, qt_error_string(errno));
    if (!S_ISDIR(info.st_mode))
        return QStringLiteral("%1 is not a folder.").arg(folder);
    if (info.st_uid != ::geteuid())
        return QStringLiteral("The folder %1 belongs to another user.").arg(folder);
    if ((info.st_mode & 077) != 0)
        return QStringLiteral("The folder %1 is open to other users.").arg(folder);
    return std::nullopt;
}

bool sameFile(const struct stat& one, const struct stat& other) {
    return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

// The system's address of a local socket at the path; nothing when the path does not fit.
std::optional<sockaddr_un> socketAddress(const QString& path) {
    const QByteArray encoded = QFile::encodeName(path);
    if (encoded.isEmpty() || encoded.size() > socketPathLimit || encoded.contains('\0'))
        return std::nullopt;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, encoded.constData(), size_t(encoded.size()));
    return address;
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
    const QByteArray key =
        QCryptographicHash::hash(library.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    return {library + QStringLiteral("-instance/lock"),
            socketFolder() + QLatin1Char('/') + QString::fromLatin1(key) + QStringLiteral(".socket")};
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

QString InstanceChannel::recordPath() const {
    return QFileInfo(m_address.lock).absolutePath() + QStringLiteral("/socket");
}

std::optional<QString> InstanceChannel::recordedSocket() const {
    const int descriptor = ::open(QFile::encodeName(recordPath()).constData(),
                                  O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0)
        return std::nullopt;
    struct stat info {};
    char text[socketPathLimit + 2];
    ssize_t size = -1;
    if (::fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid())
        size = ::pread(descriptor, text, sizeof text, 0);
    ::close(descriptor);
    // Only a whole line names a socket: the instance may be writing it.
    const QByteArray read(text, std::max<ssize_t>(size, 0));
    const qsizetype end = read.indexOf('\n');
    if (end <= 0)
        return std::nullopt;
    const QString path = QFile::decodeName(read.left(end));
    if (!QDir::isAbsolutePath(path) || !socketAddress(path))
        return std::nullopt;
    return path;
}

InstanceChannel::ForwardResult InstanceChannel::forward(const QString& link,
                                                        std::chrono::milliseconds timeout) {
    // The socket the instance named (in a runtime folder of its own, maybe), else this one's.
    if (const auto recorded = recordedSocket(); recorded && *recorded != m_address.socket) {
        const QString folder = QFileInfo(*recorded).absolutePath();
        const auto problem = QFileInfo::exists(folder) ? folderProblem(folder, false) : std::nullopt;
        // Nothing is sent through a folder that others may open. The holder of the lock finds there at most
        // an instance whose lock file was removed: for it, such a name is one left by an earlier holder.
        if (problem && m_lock < 0) {
            m_lastError = *problem;
            return ForwardResult::unsafe;
        }
        if (!problem && QFileInfo::exists(folder)) {
            if (const ForwardResult result = forwardTo(*recorded, link, timeout);
                result != ForwardResult::noInstance)
                return result;
        }
    }
    if (!checkSocketFolder())
        return ForwardResult::unsafe;
    return forwardTo(m_address.socket, link, timeout);
}

InstanceChannel::ForwardResult InstanceChannel::forwardTo(const QString& socketPath, const QString& link,
                                                          std::chrono::milliseconds timeout) {
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    const auto connected = [&socket] { return socket.state() == QLocalSocket::ConnectedState; };
    waitInSteps(timeout, [&](int step) {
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
    QByteArray request = link.isEmpty() ? activateVerb : openVerb + link.toUtf8();
    request.append('\n');
    socket.write(request);
    waitInSteps(timeout, [&](int step) {
        return socket.waitForBytesWritten(step) || socket.bytesToWrite() == 0 || !connected();
    });
    // An instance that lets its socket go as it ends closes the connections it has not answered: this
    // start then finds none.
    if (!connected() && socket.bytesAvailable() == 0)
        return ForwardResult::noInstance;
    if (socket.bytesToWrite() > 0) {
        m_lastError = QStringLiteral("The running instance did not take the request.");
        return ForwardResult::refused;
    }
    QByteArray reply;
    while (!reply.contains('\n') && reply.size() < maximumRequestSize && connected()) {
        if (!waitInSteps(timeout, [&](int step) { return socket.waitForReadyRead(step) || !connected(); }))
            break;
        reply.append(socket.readAll());
    }
    reply.append(socket.readAll());
    if (reply.isEmpty() && !connected())
        return ForwardResult::noInstance;
    reply = reply.left(reply.indexOf('\n'));
    if (reply == "ok")
        return ForwardResult::delivered;
    m_lastError = reply.startsWith("error ") ? QString::fromUtf8(reply.mid(6))
                                             : QStringLiteral("The running instance did not answer.");
    return ForwardResult::refused;
}

InstanceChannel::Lock InstanceChannel::takeLock() {
    if (m_lock >= 0)
        return Lock::taken;
    if (const auto problem = folderProblem(QFileInfo(m_address.lock).absolutePath(), true)) {
        m_lastError = *problem;
        return Lock::failed;
    }
    const QByteArray path = QFile::encodeName(m_address.lock);
    // A lock file removed or replaced between its open and its lock is no longer the library's lock, and
    // holding it would let a later start take the one now at the path: the one there is tried instead.
    for (int attempt = 0; attempt < 10; ++attempt) {
        const int descriptor =
            ::open(path.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
        if (descriptor < 0) {
            m_lastError = QStringLiteral("The lock %1 cannot be opened: %2")
                              .arg(m_address.lock, qt_error_string(errno));
            return Lock::failed;
        }
        struct stat held {};
        if (::fstat(descriptor, &held) != 0 || !S_ISREG(held.st_mode) || held.st_uid != ::geteuid()) {
            ::close(descriptor);
            m_lastError = QStringLiteral("%1 is not a lock file of this user.").arg(m_address.lock);
            return Lock::failed;
        }
        if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            ::close(descriptor);
            if (error == EWOULDBLOCK)
                return Lock::heldElsewhere;
            m_lastError =
                QStringLiteral("The lock %1 cannot be taken: %2").arg(m_address.lock, qt_error_string(error));
            return Lock::failed;
        }
        struct stat there {};
        if (::lstat(path.constData(), &there) == 0 && sameFile(held, there)) {
            m_lock = descriptor;
            return Lock::taken;
        }
        ::close(descriptor);
    }
    m_lastError = QStringLiteral("The lock %1 keeps being replaced.").arg(m_address.lock);
    return Lock::failed;
}

void InstanceChannel::releaseLock() {
    if (m_lock >= 0)
        ::close(std::exchange(m_lock, -1));
}

void InstanceChannel::keepLock() {
    if (m_lock < 0)
        return;
    struct stat held {};
    struct stat there {};
    if (::fstat(m_lock, &held) != 0 || ::lstat(QFile::encodeName(m_address.lock).constData(), &there) != 0 ||
        !sameFile(held, there)) {
        // The file at the path is a new one (or none): this instance takes it once it is free (a start that
        // made it hands its link here and ends). Until then it keeps the old one, which still tells the
        // system that it runs.
        const int previous = std::exchange(m_lock, -1);
        if (takeLock() != Lock::taken) {
            m_lock = previous;
            return;
        }
        ::close(previous);
    }
    // The name is this instance's to keep while it holds the lock at the path (and no one else's).
    if (recordedSocket() != m_address.socket)
        recordSocket();
}

void InstanceChannel::recordSocket() {
    const int descriptor = ::open(QFile::encodeName(recordPath()).constData(),
                                  O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
    struct stat info {};
    const QByteArray line = QFile::encodeName(m_address.socket) + '\n';
    // Written over the old name and then cut to its length: a start reading meanwhile finds a line or none.
    const bool written = descriptor >= 0 && ::fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode) &&
                         info.st_uid == ::geteuid() &&
                         ::pwrite(descriptor, line.constData(), size_t(line.size()), 0) == line.size() &&
                         ::ftruncate(descriptor, line.size()) == 0;
    if (descriptor >= 0)
        ::close(descriptor);
    if (!written)
        qWarning().noquote() << "Shelvara: the socket cannot be named in" << recordPath();
}

InstanceChannel::Claim InstanceChannel::claim(const QString& link, std::chrono::milliseconds patience) {
    const QDeadlineTimer deadline(patience);
    for (;;) {
        const Lock lock = takeLock();
        if (lock == Lock::failed) {
            // Without the lock a start asks once, and runs on its own when nobody answers.
            const QString reason = m_lastError;
            switch (forward(link)) {
            case ForwardResult::delivered:
                return Claim::delivered;
            case ForwardResult::refused:
                return Claim::refused;
            case ForwardResult::unsafe:
                return Claim::unsafe;
            case ForwardResult::noInstance:
                m_lastError = reason;
                return Claim::unsafe;
            }
            return Claim::unsafe;
        }
        // The instance answers once it is up: until then its socket is missing, or one that a killed
        // instance left, which nobody answers on. With the lock taken, an instance that answers all the
        // same lost its lock file (removed by hand, say) and is the one instance still.
        const ForwardResult forwarded =
            forward(link, std::max(std::chrono::milliseconds(deadline.remainingTime()),
                                   std::chrono::milliseconds(0)));
        if (forwarded == ForwardResult::delivered) {
            releaseLock();
            return Claim::delivered;
        }
        // Asked to end meanwhile, the start stops waiting, whatever the instance did not answer yet.
        if (platform::TerminationSignals::received()) {
            releaseLock();
            return Claim::stopped;
        }
        if (forwarded == ForwardResult::refused) {
            releaseLock();
            return Claim::refused;
        }
        // Unsafe to reach, a running instance is not joined by a second one either.
        if (forwarded == ForwardResult::unsafe)
            return lock == Lock::taken ? Claim::unsafe : Claim::unreachable;
        if (lock == Lock::taken)
            return Claim::instance;
        if (deadline.hasExpired()) {
            m_lastError = QStringLiteral("The running instance did not answer within %1 s.")
                              .arg(std::chrono::duration_cast<std::chrono::seconds>(patience).count());
            return Claim::unanswered;
        }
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
    m_notifier = new QSocketNotifier(qintptr(m_listener), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &InstanceChannel::accept);
    recordSocket();
    m_lockWatch = new QTimer(this);
    m_lockWatch->setInterval(lockWatchMs);
    connect(m_lockWatch, &QTimer::timeout, this, &InstanceChannel::keepLock);
    m_lockWatch->start();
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
    const QByteArray path = QFile::encodeName(m_address.socket);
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
        // Something stands at the path. Only the holder of the lock listens, so what nobody answers on was
        // left by an instance that was killed, and goes; what answers belongs to a running instance (one
        // whose lock file was removed) and stays.
        if (answers(m_address.socket))
            return fail(QStringLiteral("Another instance answers on %1.").arg(m_address.socket));
        ::unlink(path.constData());
    }
    struct stat info {};
    if (::chmod(path.constData(), 0600) != 0 || ::lstat(path.constData(), &info) != 0 ||
        ::listen(listener, SOMAXCONN) != 0) {
        const QString reason = qt_error_string(errno);
        ::unlink(path.constData());
        return fail(QStringLiteral("The socket %1 cannot be made: %2").arg(m_address.socket, reason));
    }
    m_listener = listener;
    m_socketDevice = info.st_dev;
    m_socketInode = info.st_ino;
    return true;
}

bool InstanceChannel::isListening() const {
    return m_listener >= 0;
}

void InstanceChannel::stopListening() {
    delete std::exchange(m_lockWatch, nullptr);
    delete std::exchange(m_notifier, nullptr);
    if (m_listener < 0)
        return;
    // Only the socket this instance made goes: one at the path now belongs to a later instance.
    const QByteArray path = QFile::encodeName(m_address.socket);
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
