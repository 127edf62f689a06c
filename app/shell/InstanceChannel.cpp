/*
 * Passes a request from a newly started program to one already running, over a local socket. The
 * caller has to try forward() first and call listen() when that finds no instance, because
 * listen() removes an address in use without testing whether somebody still serves it. On the
 * serving side accept() hooks up the connections, readRequest() gathers bytes until a line is
 * complete, and answer() replies and closes. The progress of a request is kept as properties on
 * its socket, so it goes away with the connection.
 */
#include "app/shell/InstanceChannel.h"

#include "app/shell/BookLink.h"
#include "platform/core/Paths.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QStandardPaths>
#include <QTimer>
#include <unistd.h>

namespace shelvara {

namespace {

// The time an accepted connection may stay open, counted from accept() and not restarted by
// arriving data.
constexpr int requestTimeoutMs = 3000;
const QByteArray openVerb = QByteArrayLiteral("open ");
const QByteArray activateVerb = QByteArrayLiteral("activate");

} // namespace

InstanceChannel::InstanceChannel(QString serverName, QObject* parent)
    : QObject(parent), m_serverName(serverName.isEmpty() ? defaultServerName() : std::move(serverName)) {}

InstanceChannel::~InstanceChannel() = default;

QString InstanceChannel::defaultServerName() {
    const QString container = platform::Paths::groupContainer().value_or(QStringLiteral("shelvara"));
    // The hash turns a folder path of whatever length into 16 hexadecimal digits, which keeps the
    // socket path short. Both instances must arrive at the same name to meet.
    const QByteArray library =
        QCryptographicHash::hash(QDir(container).absolutePath().toUtf8(), QCryptographicHash::Sha256)
            .toHex()
            .left(16);
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!folder.isEmpty())
        return folder + QStringLiteral("/shelvara-") + QString::fromLatin1(library) +
               QStringLiteral(".socket");
    return QDir::tempPath() + QStringLiteral("/shelvara-%1-").arg(::getuid()) + QString::fromLatin1(library) +
           QStringLiteral(".socket");
}

InstanceChannel::ForwardResult InstanceChannel::forward(const QString& link,
                                                        std::chrono::milliseconds timeout) {
    QLocalSocket socket;
    socket.connectToServer(m_serverName);
    // The timeout holds for each wait by itself, so a slow peer can use it up several times over.
    if (!socket.waitForConnected(int(timeout.count())))
        return ForwardResult::noInstance;
    QByteArray request = link.isEmpty() ? activateVerb : openVerb + link.toUtf8();
    request.append('\n');
    socket.write(request);
    if (!socket.waitForBytesWritten(int(timeout.count()))) {
        m_lastError = QStringLiteral("The running instance did not take the request.");
        return ForwardResult::refused;
    }
    QByteArray reply;
    while (!reply.contains('\n') && reply.size() < maximumRequestSize) {
        if (!socket.waitForReadyRead(int(timeout.count())))
            break;
        reply.append(socket.readAll());
    }
    // Without a newline indexOf() gives -1 and left() an empty array, so a reply cut short counts
    // as no answer.
    reply = reply.left(reply.indexOf('\n'));
    if (reply == "ok")
        return ForwardResult::delivered;
    m_lastError = reply.startsWith("error ") ? QString::fromUtf8(reply.mid(6))
                                             : QStringLiteral("The running instance did not answer.");
    return ForwardResult::refused;
}

bool InstanceChannel::listen() {
    if (m_server && m_server->isListening())
        return true;
    delete m_server;
    m_server = new QLocalServer(this);
    // The access option is applied when the socket is made, so it has to be set before listen().
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &InstanceChannel::accept);
    if (m_server->listen(m_serverName))
        return true;
    if (m_server->serverError() == QAbstractSocket::AddressInUseError) {
        // Nobody answers on it (forward() is asked first): a socket left by an instance that crashed.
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

void InstanceChannel::accept() {
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readRequest(socket); });
        QPointer<QLocalSocket> guard(socket);
        QTimer::singleShot(requestTimeoutMs, socket, [guard] {
            if (guard && guard->state() == QLocalSocket::ConnectedState)
                guard->abort();
        });
        // Bytes that came in before readyRead was connected raise no signal for this slot, so they
        // are read here.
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
    // Reading one byte past the limit tells a full request from one too long: 4096 bytes without a
    // newline are kept for the next call, 4097 are refused. A line of 4096 bytes followed by its
    // newline still passes.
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
    // Invalid bytes decode to replacement characters, which encode back to different bytes, so the
    // comparison finds them.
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
        // The answer goes out before the signal, so the waiting instance is not held up by what
        // the slots do.
        answer(socket, QByteArrayLiteral("ok"));
        emit openRequested(link);
        return;
    }
    qWarning().noquote() << "Shelvara: refused an unknown request from another instance";
    answer(socket, QByteArrayLiteral("error Unknown request."));
}

void InstanceChannel::answer(QLocalSocket* socket, const QByteArray& reply) {
    // Marked first, so that readRequest() throws away what still arrives. disconnectFromServer()
    // lets pending bytes go out before it closes, and accept() has tied the socket's deletion to
    // that.
    socket->setProperty("answered", true);
    socket->write(reply + '\n');
    socket->flush();
    socket->disconnectFromServer();
}

} // namespace shelvara
