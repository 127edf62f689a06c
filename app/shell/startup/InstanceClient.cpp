#include "app/shell/startup/InstanceClient.h"

#include "app/shell/startup/InstanceProtocol.h"
#include "app/shell/startup/InstanceSocket.h"
#include "app/shell/startup/OwnFolder.h"
#include "app/shell/startup/SocketRecord.h"
#include "platform/core/TerminationSignals.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <sys/stat.h>
#include <unistd.h>

namespace shelvara {

InstanceClient::Result InstanceClient::forward(const QString& link, std::chrono::milliseconds timeout,
                                               bool holdingTheLock) {
    m_lastError.clear();
    // The socket the instance named (in a runtime folder of its own, maybe), else this one's.
    std::optional<QString> unsafeFolder;
    std::optional<QString> otherLibrary;
    const auto recorded = SocketRecord(m_address.lock).read();
    if (recorded && *recorded != m_address.socket) {
        const QString folder = QFileInfo(*recorded).absolutePath();
        const auto problem = QFileInfo::exists(folder) ? OwnFolder::problemAt(folder, false) : std::nullopt;
        // Nothing is sent through a folder that others may open. The holder of the lock finds there at most
        // an instance whose lock file was removed: for it, such a name is one left by an earlier holder.
        if (problem) {
            if (!holdingTheLock)
                unsafeFolder = *problem;
        } else if (QFileInfo::exists(folder)) {
            const Result result = forwardTo(*recorded, link, timeout);
            if (result == Result::otherLibrary)
                otherLibrary = m_lastError;
            else if (result != Result::noInstance)
                return result;
        }
    }
    if (const auto problem = socketFolderProblem()) {
        m_lastError = *problem;
        return Result::unsafe;
    }
    const Result result = forwardTo(m_address.socket, link, timeout);
    if (result == Result::noInstance && unsafeFolder) {
        m_lastError = *unsafeFolder;
        return Result::unsafe;
    }
    if (result == Result::noInstance && otherLibrary) {
        m_lastError = *otherLibrary;
        return Result::otherLibrary;
    }
    return result;
}

std::optional<QString> InstanceClient::socketFolderProblem() const {
    return OwnFolder::problemAt(QFileInfo(m_address.socket).absolutePath(), true);
}

bool InstanceClient::waitInSteps(std::chrono::milliseconds timeout,
                                 const std::function<bool(int)>& done) const {
    // The start hears a request to end only between the steps.
    const QDeadlineTimer deadline(timeout);
    for (;;) {
        if (platform::TerminationSignals::received())
            return false;
        if (m_duringWaits)
            m_duringWaits();
        const qint64 left = deadline.remainingTime();
        if (done(int(std::min<qint64>(left, 100))))
            return true;
        if (deadline.hasExpired())
            return false;
    }
}

InstanceClient::Result InstanceClient::forwardTo(const QString& socketPath, const QString& link,
                                                 std::chrono::milliseconds timeout) {
    // Only a socket is asked: a link at its path is not followed.
    struct stat there {};
    if (::lstat(QFile::encodeName(socketPath).constData(), &there) != 0 || !S_ISSOCK(there.st_mode))
        return Result::noInstance;
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    const auto connected = [&socket] { return socket.state() == QLocalSocket::ConnectedState; };
    waitInSteps(timeout, [&](int step) {
        return socket.waitForConnected(step) || socket.state() == QLocalSocket::UnconnectedState;
    });
    if (!connected())
        return Result::noInstance;
    if (const auto owner = InstanceSocket::peerUser(socket.socketDescriptor()); owner != ::geteuid()) {
        socket.abort();
        m_lastError = owner ? QStringLiteral("The socket %1 is held by another user (user id %2).")
                                  .arg(socketPath)
                                  .arg(*owner)
                            : QStringLiteral("The socket %1 does not tell who holds it.").arg(socketPath);
        return Result::unsafe;
    }
    // The instance's lines: its greeting, then its answer. Nothing when none came whole in time: each line
    // has one bound, however its bytes trickle in.
    QByteArray received;
    const auto nextLine = [&]() -> std::optional<QByteArray> {
        const QDeadlineTimer lineDeadline(timeout);
        for (;;) {
            received.append(socket.readAll());
            if (const qsizetype end = received.indexOf('\n'); end >= 0) {
                const QByteArray line = received.left(end);
                received.remove(0, end + 1);
                return line;
            }
            if (received.size() > InstanceProtocol::maximumRequestSize || !connected() ||
                !waitInSteps(std::chrono::milliseconds(std::max<qint64>(0, lineDeadline.remainingTime())),
                             [&](int step) { return socket.waitForReadyRead(step) || !connected(); }))
                return std::nullopt;
        }
    };
    const auto notAnswered = [&] {
        // An instance that lets its socket go as it ends closes the connections it has not answered: this
        // start then finds none.
        if (received.isEmpty() && !connected() && socket.bytesAvailable() == 0)
            return Result::noInstance;
        m_lastError = QStringLiteral("The running instance did not answer.");
        return Result::refused;
    };
    const auto greeting = nextLine();
    if (!greeting)
        return notAnswered();
    if (*greeting != InstanceProtocol::greeting(m_address.library)) {
        socket.abort();
        m_lastError =
            InstanceProtocol::isGreeting(*greeting)
                ? QStringLiteral("The Shelvara that answers on %1 holds another library.").arg(socketPath)
                : QStringLiteral("What answers on %1 is not Shelvara.").arg(socketPath);
        return Result::otherLibrary;
    }
    socket.write(InstanceProtocol::request(link));
    waitInSteps(timeout, [&](int step) {
        return socket.waitForBytesWritten(step) || socket.bytesToWrite() == 0 || !connected();
    });
    if (!connected() && socket.bytesAvailable() == 0)
        return Result::noInstance;
    if (socket.bytesToWrite() > 0) {
        m_lastError = QStringLiteral("The running instance did not take the request.");
        return Result::refused;
    }
    const auto reply = nextLine();
    if (!reply)
        return notAnswered();
    if (*reply == InstanceProtocol::taken())
        return Result::delivered;
    m_lastError = InstanceProtocol::reasonOf(*reply);
    return Result::refused;
}

std::optional<QString> InstanceClient::blockedBecause(bool holding) const {
    const auto folderAt = [](const QString& path) {
        struct stat there {};
        return ::lstat(QFile::encodeName(path).constData(), &there) == 0 && S_ISDIR(there.st_mode);
    };
    const QString what = holding
                             ? QStringLiteral("Later starts could not reach this Shelvara")
                             : QStringLiteral("Shelvara already runs on this library but cannot be reached");
    const SocketRecord record(m_address.lock);
    if (folderAt(record.path()))
        return QStringLiteral("%1: a folder stands in the place of %2, which names its socket. Remove it, "
                              "then start Shelvara again.")
            .arg(what, record.path());
    // The socket the instance named, else the one it would listen on from this session.
    const QString socket = (holding ? std::nullopt : record.read()).value_or(m_address.socket);
    if (folderAt(socket))
        return QStringLiteral("%1: a folder stands in the place of its socket %2. Remove it, then start "
                              "Shelvara again.")
            .arg(what, socket);
    return std::nullopt;
}

} // namespace shelvara
