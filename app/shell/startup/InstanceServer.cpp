#include "app/shell/startup/InstanceServer.h"

#include "app/shell/startup/InstanceProtocol.h"
#include "app/shell/startup/InstanceSocket.h"

#include <QDebug>
#include <QFile>
#include <QLocalSocket>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace shelvara {

namespace {

// How long a start may take to send its request once connected.
constexpr int requestTimeoutMs = 3000;

} // namespace

InstanceServer::InstanceServer(QString socket, QString library, QObject* parent)
    : QObject(parent), m_socket(std::move(socket)), m_library(std::move(library)) {}

InstanceServer::~InstanceServer() {
    stop();
}

bool InstanceServer::listen(QString* problem) {
    const auto address = InstanceSocket::address(m_socket);
    if (!address) {
        *problem = QStringLiteral("The socket's path %1 is longer than %2 bytes.")
                       .arg(m_socket)
                       .arg(InstanceSocket::pathLimit);
        return false;
    }
    FileDescriptor listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!listener) {
        *problem = QStringLiteral("No socket can be made: %1").arg(qt_error_string(errno));
        return false;
    }
    const QByteArray path = QFile::encodeName(m_socket);
    for (int attempt = 0;; ++attempt) {
        if (::bind(listener.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) == 0)
            break;
        if (errno != EADDRINUSE || attempt == 2) {
            *problem =
                QStringLiteral("The socket %1 cannot be made: %2").arg(m_socket, qt_error_string(errno));
            return false;
        }
        // Something stands at the path. Only the holder of the lock listens, so a socket that nobody answers
        // on was left by an instance that was killed, and goes, as does what is no socket (a link, which is
        // not followed, a FIFO, a file); a socket that answers belongs to a running instance (one whose lock
        // file was removed) and stays, and so does a folder.
        struct stat there {};
        if (::lstat(path.constData(), &there) == 0) {
            if (S_ISDIR(there.st_mode)) {
                *problem =
                    QStringLiteral("The socket %1 cannot be made: a folder stands there.").arg(m_socket);
                return false;
            }
            if (S_ISSOCK(there.st_mode) && InstanceSocket::answers(m_socket)) {
                *problem = QStringLiteral("Another instance answers on %1.").arg(m_socket);
                return false;
            }
        }
        ::unlink(path.constData());
    }
    struct stat info {};
    if (::chmod(path.constData(), 0600) != 0 || ::lstat(path.constData(), &info) != 0 ||
        ::listen(listener.get(), SOMAXCONN) != 0) {
        const QString reason = qt_error_string(errno);
        ::unlink(path.constData());
        *problem = QStringLiteral("The socket %1 cannot be made: %2").arg(m_socket, reason);
        return false;
    }
    // The socket made before, whose file went, takes no new connection: those already waiting on it are
    // answered first.
    if (m_listener) {
        accept();
        delete std::exchange(m_notifier, nullptr);
    }
    m_listener = std::move(listener);
    m_device = info.st_dev;
    m_inode = info.st_ino;
    m_notifier = new QSocketNotifier(qintptr(m_listener.get()), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &InstanceServer::accept);
    return true;
}

bool InstanceServer::isInPlace() const {
    struct stat there {};
    return ::lstat(QFile::encodeName(m_socket).constData(), &there) == 0 && S_ISSOCK(there.st_mode) &&
           there.st_dev == m_device && there.st_ino == m_inode;
}

void InstanceServer::stop() {
    delete std::exchange(m_notifier, nullptr);
    if (!m_listener)
        return;
    // Only the socket this server made goes: one at the path now belongs to a later instance.
    if (isInPlace())
        ::unlink(QFile::encodeName(m_socket).constData());
    m_listener.reset();
}

void InstanceServer::accept() {
    for (;;) {
        const int descriptor = ::accept4(m_listener.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (descriptor < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (InstanceSocket::peerUser(descriptor) != ::geteuid()) {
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
        socket->write(InstanceProtocol::greeting(m_library) + '\n');
        QPointer<QLocalSocket> guard(socket);
        QTimer::singleShot(requestTimeoutMs, socket, [guard] {
            if (guard && guard->state() == QLocalSocket::ConnectedState)
                guard->abort();
        });
        if (socket->bytesAvailable() > 0)
            readRequest(socket);
    }
}

void InstanceServer::readRequest(QLocalSocket* socket) {
    if (socket->property("answered").toBool()) {
        socket->readAll();
        return;
    }
    QByteArray buffer = socket->property("request").toByteArray();
    buffer.append(socket->read(InstanceProtocol::maximumRequestSize + 1 - buffer.size()));
    const qsizetype end = buffer.indexOf('\n');
    if (end < 0) {
        if (buffer.size() > InstanceProtocol::maximumRequestSize) {
            qWarning().noquote() << "Shelvara: refused a request from another instance: it is too long";
            answer(socket, InstanceProtocol::refusal(QStringLiteral("The request is too long.")));
        } else {
            socket->setProperty("request", buffer);
        }
        return;
    }
    const InstanceProtocol::Request request = InstanceProtocol::read(buffer.left(end));
    switch (request.kind) {
    case InstanceProtocol::Request::Kind::refused:
        qWarning().noquote() << request.said;
        answer(socket, request.answer);
        return;
    case InstanceProtocol::Request::Kind::activate:
        answer(socket, InstanceProtocol::taken());
        emit activateRequested();
        return;
    case InstanceProtocol::Request::Kind::open:
        answer(socket, InstanceProtocol::taken());
        emit openRequested(request.link);
        return;
    }
}

void InstanceServer::answer(QLocalSocket* socket, const QByteArray& reply) {
    socket->setProperty("answered", true);
    socket->write(reply + '\n');
    socket->flush();
    socket->disconnectFromServer();
}

} // namespace shelvara
