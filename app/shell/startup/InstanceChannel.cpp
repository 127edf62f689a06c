#include "app/shell/startup/InstanceChannel.h"

#include "app/shell/startup/InstanceServer.h"

#include <QDebug>
#include <QTimer>

namespace shelvara {

namespace {

// How often the instance looks whether its lock, its socket and its socket's name are still in place.
constexpr int watchMs = 1000;

} // namespace

InstanceChannel::InstanceChannel(Address address, QObject* parent)
    : QObject(parent), m_address(std::move(address)), m_lock(m_address.lock), m_file(m_address.file),
      m_record(m_address.lock), m_client(m_address),
      m_claim(m_lock, m_file, m_client, [this](const QString& what) { emit waiting(what); }),
      m_server(new InstanceServer(m_address.socket, m_address.library, this)) {
    m_client.setDuringWaits([this] { m_claim.tellIfDue(); });
    connect(m_server, &InstanceServer::openRequested, this, &InstanceChannel::openRequested);
    connect(m_server, &InstanceServer::activateRequested, this, &InstanceChannel::activateRequested);
}

InstanceChannel::~InstanceChannel() {
    stopListening();
}

InstanceChannel::ForwardResult InstanceChannel::forward(const QString& link,
                                                        std::chrono::milliseconds timeout) {
    const ForwardResult result = m_client.forward(link, timeout, m_lock.isHeld());
    if (!m_client.lastError().isEmpty())
        m_lastError = m_client.lastError();
    return result;
}

InstanceChannel::Claim InstanceChannel::claim(const QString& link, std::chrono::milliseconds patience) {
    const Claim claimed = m_claim.run(link, patience);
    if (!m_claim.lastError().isEmpty())
        m_lastError = m_claim.lastError();
    return claimed;
}

bool InstanceChannel::checkSocketFolder() {
    if (const auto problem = m_client.socketFolderProblem()) {
        m_lastError = *problem;
        return false;
    }
    return true;
}

bool InstanceChannel::listen() {
    if (isListening())
        return true;
    if (!checkSocketFolder())
        return false;
    switch (m_lock.take(&m_lastError)) {
    case InstanceLock::Taken::taken:
        break;
    case InstanceLock::Taken::heldElsewhere:
        m_lastError = QStringLiteral("Another instance holds the lock %1.").arg(m_address.lock);
        return false;
    case InstanceLock::Taken::failed:
        return false;
    }
    if (!m_server->listen(&m_lastError))
        return false;
    if (!m_record.write(m_address.socket, &m_lastError))
        sayOnce(m_saidOfSocketName,
                QStringLiteral("Shelvara: the socket cannot be named for later starts: %1").arg(m_lastError));
    m_watch = new QTimer(this);
    m_watch->setInterval(watchMs);
    connect(m_watch, &QTimer::timeout, this, &InstanceChannel::keepReachable);
    m_watch->start();
    return true;
}

bool InstanceChannel::isListening() const {
    return m_server->isListening();
}

void InstanceChannel::stopListening() {
    delete std::exchange(m_watch, nullptr);
    m_server->stop();
}

bool InstanceChannel::letGo() {
    stopListening();
    // Both or neither: a start that took the library's lock alone would wait for the file's holder, and then
    // refuse to run beside it.
    if (m_file.isHeld() && m_file.isOpenBesideTheLock())
        return false;
    // The file's first, so that a start that takes the library's lock finds the file free.
    m_file.release();
    m_lock.release();
    return true;
}

void InstanceChannel::holdLockUntilTheProcessEnds() {
    m_lock.holdUntilTheProcessEnds();
    m_file.holdUntilTheProcessEnds();
}

std::unique_ptr<LostFileRecord> InstanceChannel::lossRecord() const {
    const auto file = m_file.heldIdentity();
    return file ? std::make_unique<LostFileRecord>(m_address.lock, *file) : nullptr;
}

void InstanceChannel::keepReachable() {
    if (!m_lock.isHeld() || !isListening())
        return;
    m_lock.keep();
    keepSocket();
    keepSocketName();
}

void InstanceChannel::keepSocket() {
    if (m_server->isInPlace()) {
        m_saidOfSocket.clear();
        return;
    }
    // The socket's file went (a cleaner of temporary folders removed it, or its folder), or something else
    // stands in its place: this instance listens anew at the path, so that starts keep finding it.
    if (checkSocketFolder() && m_server->listen(&m_lastError)) {
        m_saidOfSocket.clear();
        return;
    }
    sayOnce(m_saidOfSocket,
            QStringLiteral("Shelvara: later starts cannot reach this one: %1").arg(m_lastError));
}

void InstanceChannel::keepSocketName() {
    // The name is this instance's to keep while it holds the lock (and no one else's).
    if (m_record.read() == m_address.socket || m_record.write(m_address.socket, &m_lastError)) {
        m_saidOfSocketName.clear();
        return;
    }
    sayOnce(m_saidOfSocketName,
            QStringLiteral("Shelvara: the socket cannot be named for later starts: %1").arg(m_lastError));
}

void InstanceChannel::sayOnce(QString& said, const QString& message) {
    if (said == message)
        return;
    said = message;
    qWarning().noquote() << message;
}

} // namespace shelvara
