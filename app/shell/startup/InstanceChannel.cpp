#include "app/shell/startup/InstanceChannel.h"

#include "kit/model/BookLink.h"
#include "platform/core/Paths.h"
#include "platform/core/TerminationSignals.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QTimer>
#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace shelvara {

namespace {

constexpr int requestTimeoutMs = 3000;
const QByteArray openVerb = QByteArrayLiteral("open ");
const QByteArray activateVerb = QByteArrayLiteral("activate");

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
// user's own, else "shelvara-<user id>" in the temporary folder. Either is checked before each use, since
// another user may have made the second first.
QString socketFolder() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    struct stat info {};
    if (QDir::isAbsolutePath(runtime) && ::stat(QFile::encodeName(runtime).constData(), &info) == 0 &&
        S_ISDIR(info.st_mode) && info.st_uid == ::geteuid())
        return QDir::cleanPath(runtime) + QStringLiteral("/shelvara");
    return QDir::tempPath() + QStringLiteral("/shelvara-%1").arg(::geteuid());
}

// Makes the folder (mode 0700) when missing; why it cannot hold the socket, or nothing when it is a real
// folder (not a link) of this user that no one else may open.
std::optional<QString> folderProblem(const QString& folder) {
    const QByteArray path = QFile::encodeName(folder);
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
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

InstanceChannel::InstanceChannel(QString serverName, QObject* parent)
    : QObject(parent), m_serverName(serverName.isEmpty() ? defaultServerName() : std::move(serverName)) {}

InstanceChannel::~InstanceChannel() {
    releaseLock();
}

QString InstanceChannel::defaultServerName() {
    const QString container = platform::Paths::groupContainer().value_or(QStringLiteral("shelvara"));
    const QByteArray library =
        QCryptographicHash::hash(QDir(container).absolutePath().toUtf8(), QCryptographicHash::Sha256)
            .toHex()
            .left(16);
    return socketFolder() + QLatin1Char('/') + QString::fromLatin1(library) + QStringLiteral(".socket");
}

bool InstanceChannel::checkFolder() {
    const QString folder = QFileInfo(m_serverName).absolutePath();
    if (const auto problem = folderProblem(folder)) {
        m_lastError = *problem;
        return false;
    }
    return true;
}

InstanceChannel::ForwardResult InstanceChannel::forward(const QString& link,
                                                        std::chrono::milliseconds timeout) {
    if (!checkFolder())
        return ForwardResult::unsafe;
    QLocalSocket socket;
    socket.connectToServer(m_serverName);
    const auto connected = [&socket] { return socket.state() == QLocalSocket::ConnectedState; };
    waitInSteps(timeout, [&](int step) {
        return socket.waitForConnected(step) || socket.state() == QLocalSocket::UnconnectedState;
    });
    if (!connected())
        return ForwardResult::noInstance;
    if (const auto owner = peerUser(socket.socketDescriptor()); owner != ::geteuid()) {
        socket.abort();
        m_lastError = owner ? QStringLiteral("The socket %1 is held by another user (user id %2).")
                                  .arg(m_serverName)
                                  .arg(*owner)
                            : QStringLiteral("The socket %1 does not tell who holds it.").arg(m_serverName);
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
    const QString path = m_serverName + QStringLiteral(".lock");
    const int descriptor = ::open(QFile::encodeName(path).constData(),
                                  O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
    if (descriptor < 0) {
        m_lastError = QStringLiteral("The lock %1 cannot be opened: %2").arg(path, qt_error_string(errno));
        return Lock::failed;
    }
    struct stat info {};
    if (::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) {
        ::close(descriptor);
        m_lastError = QStringLiteral("%1 is not a lock file of this user.").arg(path);
        return Lock::failed;
    }
    if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(descriptor);
        if (error == EWOULDBLOCK)
            return Lock::heldElsewhere;
        m_lastError = QStringLiteral("The lock %1 cannot be taken: %2").arg(path, qt_error_string(error));
        return Lock::failed;
    }
    m_lock = descriptor;
    return Lock::taken;
}

void InstanceChannel::releaseLock() {
    if (m_lock >= 0)
        ::close(std::exchange(m_lock, -1));
}

InstanceChannel::Claim InstanceChannel::claim(const QString& link, std::chrono::milliseconds patience) {
    const QDeadlineTimer deadline(patience);
    for (;;) {
        if (!checkFolder())
            return Claim::unsafe;
        switch (takeLock()) {
        case Lock::taken:
            return Claim::instance;
        case Lock::failed:
            // Without the lock a start asks once, and runs on its own when nobody answers.
            switch (forward(link)) {
            case ForwardResult::delivered:
                return Claim::delivered;
            case ForwardResult::refused:
                return Claim::refused;
            case ForwardResult::unsafe:
            case ForwardResult::noInstance:
                return Claim::unsafe;
            }
            return Claim::unsafe;
        case Lock::heldElsewhere:
            break;
        }
        // The instance answers once it is up: until then its socket is missing, or one that a killed
        // instance left, which nobody answers on.
        const ForwardResult forwarded =
            forward(link, std::max(std::chrono::milliseconds(deadline.remainingTime()),
                                   std::chrono::milliseconds(0)));
        if (forwarded == ForwardResult::delivered)
            return Claim::delivered;
        // Asked to end meanwhile, the start stops waiting, whatever the instance did not answer yet.
        if (platform::TerminationSignals::received())
            return Claim::stopped;
        if (forwarded == ForwardResult::refused)
            return Claim::refused;
        if (forwarded == ForwardResult::unsafe)
            return Claim::unsafe;
        if (deadline.hasExpired()) {
            m_lastError = QStringLiteral("The running instance did not answer within %1 s.")
                              .arg(std::chrono::duration_cast<std::chrono::seconds>(patience).count());
            return Claim::unanswered;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

bool InstanceChannel::listen() {
    if (m_server && m_server->isListening())
        return true;
    if (!checkFolder())
        return false;
    switch (takeLock()) {
    case Lock::taken:
        break;
    case Lock::heldElsewhere:
        m_lastError = QStringLiteral("Another instance holds the lock of %1.").arg(m_serverName);
        return false;
    case Lock::failed:
        return false;
    }
    delete m_server;
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &InstanceChannel::accept);
    if (m_server->listen(m_serverName))
        return true;
    if (m_server->serverError() == QAbstractSocket::AddressInUseError) {
        // Only the holder of the lock listens: a socket left by an instance that was killed.
        QLocalServer::removeServer(m_serverName);
        if (m_server->listen(m_serverName))
            return true;
    }
    m_lastError = m_server->errorString();
    return false;
}

bool InstanceChannel::isListening() const {
    return m_server && m_server->isListening();
}

void InstanceChannel::stopListening() {
    if (m_server)
        m_server->close();
    // After the socket went, so that the next instance listens on a name of its own.
    releaseLock();
}

void InstanceChannel::accept() {
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        if (peerUser(socket->socketDescriptor()) != ::geteuid()) {
            qWarning().noquote() << "Shelvara: closed a connection from a process of another user";
            socket->abort();
            socket->deleteLater();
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
