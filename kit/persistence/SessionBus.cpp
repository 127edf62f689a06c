#include "kit/persistence/SessionBus.h"

#include "platform/core/Paths.h"
#include "platform/core/TerminationSignals.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QHash>
#include <QObject>
#include <QThread>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace shelvara {

namespace sessionbus {

// Lives on the receiver thread and hands each signal to the handlers of its path, interface and member.
class Receiver : public QObject {
    Q_OBJECT
public:
    struct Listener {
        QString path;
        QString interface;
        QString member;
        SessionBus::Handler handler;
    };

    // `useMutex` and `closing` are the bus's guard of its uses against the application's end.
    Receiver(std::mutex& useMutex, const bool& closing) : m_useMutex(useMutex), m_closing(closing) {}

    void add(Listener listener) {
        std::lock_guard lock(m_mutex);
        m_listeners.push_back(std::move(listener));
    }

public slots:
    void handle(const QDBusMessage& message) {
        QVariantList arguments = message.arguments();
        if (arguments.isEmpty() || arguments.constLast().toString() != SessionBus::scope())
            return;
        {
            // A notice that arrives while the program ends must not ask the bus about its sender: Qt's
            // D-Bus objects are being destroyed then (a crash at exit).
            std::lock_guard use(m_useMutex);
            if (m_closing || !sentByThisUser(message.service()))
                return;
        }
        arguments.removeLast();
        std::vector<SessionBus::Handler> handlers;
        {
            std::lock_guard lock(m_mutex);
            for (const Listener& listener : m_listeners)
                if (listener.path == message.path() && listener.interface == message.interface() &&
                    listener.member == message.member())
                    handlers.push_back(listener.handler);
        }
        for (const auto& handler : handlers)
            handler(arguments);
    }

private:
    // Whether the sender (its unique name) may be heard: the bus says it runs as this process's user. A bus
    // may let other users connect, and their signals are not trusted. A sender that has left the bus before
    // it could be asked about (a short program that announced its save and ended, or one that forged a
    // notice and left at once) cannot be checked and is not heard either: the store's change monitor sees
    // every commit of every program anyway, so a lost genuine notice costs nothing. Unique names are never
    // reused on a bus, so answers are kept (the receiver thread alone uses them).
    bool sentByThisUser(const QString& sender) {
        if (const auto known = m_senders.constFind(sender); known != m_senders.constEnd())
            return *known;
        // Asked with a bound: a bus that does not answer holds up the bus's other uses (and the program's
        // end) no longer than that. A sender not told about is not heard, and asked about again next time.
        QDBusMessage ask = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetConnectionUnixUser"));
        ask << sender;
        const QDBusReply<uint> user = QDBusConnection::sessionBus().call(ask, QDBus::Block, askBound);
        const bool gone = !user.isValid() &&
                          user.error().name() == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner");
        if (!user.isValid() && !gone && user.error().type() == QDBusError::NoReply)
            return false;
        const bool trusted = user.isValid() && user.value() == ::geteuid();
        if (!trusted && !gone)
            std::fprintf(stderr, "Ignored change notices from a program of another user (%s)\n",
                         qPrintable(sender));
        if (m_senders.size() >= maximumKnownSenders)
            m_senders.clear();
        m_senders.insert(sender, trusted);
        return trusted;
    }

    static constexpr qsizetype maximumKnownSenders = 256;
    static constexpr int askBound = 2000; // ms
    std::mutex& m_useMutex;
    const bool& m_closing;
    std::mutex m_mutex;
    std::vector<Listener> m_listeners;
    QHash<QString, bool> m_senders;
};

} // namespace sessionbus
using sessionbus::Receiver;

namespace {

// %xx escapes of a value of a bus address.
QByteArray unescaped(const QByteArray& value) {
    return QByteArray::fromPercentEncoding(value);
}

// The session bus's local sockets, as its library finds them: those of DBUS_SESSION_BUS_ADDRESS ("unix:"
// with "path=" or "abstract="), else the socket "bus" in the user's runtime folder. None for an address of
// another kind.
std::vector<sockaddr_un> busSockets() {
    std::vector<sockaddr_un> sockets;
    const auto add = [&sockets](const QByteArray& name, bool abstract) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const qsizetype offset = abstract ? 1 : 0;
        if (name.isEmpty() || name.size() + offset >= qsizetype(sizeof address.sun_path))
            return;
        std::memcpy(address.sun_path + offset, name.constData(), size_t(name.size()));
        sockets.push_back(address);
    };
    const QByteArray addresses = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    if (addresses.isEmpty()) {
        const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
        if (!runtime.isEmpty())
            add(runtime + "/bus", false);
        return sockets;
    }
    for (const QByteArray& address : addresses.split(';')) {
        if (!address.startsWith("unix:"))
            continue;
        for (const QByteArray& pair : address.mid(5).split(',')) {
            if (pair.startsWith("path="))
                add(unescaped(pair.mid(5)), false);
            else if (pair.startsWith("abstract="))
                add(unescaped(pair.mid(9)), true);
        }
    }
    return sockets;
}

} // namespace

SessionBus::BusAnswer SessionBus::lookAtTheBus(std::chrono::steady_clock::time_point deadline) {
    bool reached = false;
    for (const sockaddr_un& address : busSockets()) {
        const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (probe < 0)
            return BusAnswer::unknown;
        const socklen_t length =
            address.sun_path[0] == '\0'
                ? socklen_t(offsetof(sockaddr_un, sun_path) + 1 + std::strlen(address.sun_path + 1))
                : socklen_t(sizeof address);
        if (::connect(probe, reinterpret_cast<const sockaddr*>(&address), length) != 0) {
            // A bus that takes no more connections (its queue of them full) does not answer either.
            const bool full = errno == EAGAIN;
            ::close(probe);
            reached = reached || full;
            continue;
        }
        // The first words of every connection: the bus answers them at once, whoever asks.
        const QByteArray hello = QByteArray(1, '\0') + "AUTH EXTERNAL " +
                                 QByteArray::number(qulonglong(::geteuid())).toHex() + "\r\n";
        if (::send(probe, hello.constData(), size_t(hello.size()), MSG_NOSIGNAL) != hello.size()) {
            ::close(probe);
            return BusAnswer::unknown;
        }
        for (;;) {
            if (platform::TerminationSignals::received()) {
                ::close(probe);
                return BusAnswer::ending;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                ::close(probe);
                return BusAnswer::silent;
            }
            pollfd watched{probe, POLLIN, 0};
            if (::poll(&watched, 1, int(std::min<qint64>(left.count(), 50))) > 0) {
                // An answer, or the connection closed: either way, the bus is not waited for.
                ::close(probe);
                return BusAnswer::answered;
            }
        }
    }
    return reached ? BusAnswer::silent : BusAnswer::unknown;
}

struct SessionBus::Impl {
    // Held by every use of the bus connection, and by the application's end: a store queue that starts to
    // listen while the program returns from main would otherwise reach Qt's D-Bus objects as they are
    // destroyed (a crash at exit). Once the application object is gone nothing uses the bus any more.
    std::mutex useMutex;
    bool closing = false;
    std::mutex mutex;
    bool checked = false;
    bool available = false;
    bool closeRegistered = false;
    QThread* thread = nullptr;
    Receiver* receiver = nullptr;
    QStringList connected; // "path interface member" of the signals already connected
};

SessionBus::SessionBus() : m_impl(new Impl()) {}

SessionBus& SessionBus::shared() {
    static SessionBus* bus = new SessionBus(); // lives for the process
    return *bus;
}

QString SessionBus::scope() {
    const QString folder = platform::Paths::groupContainer().value_or(QString());
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    return canonical.isEmpty() ? folder : canonical;
}

void SessionBus::close() {
    Impl& impl = *shared().m_impl;
    QThread* receiving = nullptr;
    {
        std::lock_guard use(impl.useMutex);
        impl.closing = true;
        std::lock_guard lock(impl.mutex);
        receiving = impl.thread;
    }
    // The receiver's thread ends with the application object, before main() returns: left running, it would
    // run on while the statics go. A handler under way is waited for a moment only.
    if (receiving) {
        receiving->quit();
        receiving->wait(QDeadlineTimer(std::chrono::milliseconds(2000)));
    }
}

bool SessionBus::isAvailable() {
    std::lock_guard use(m_impl->useMutex);
    return !m_impl->closing && checkAvailable();
}

bool SessionBus::checkAvailable() {
    std::lock_guard lock(m_impl->mutex);
    if (m_impl->checked)
        return m_impl->available;
    if (!m_impl->closeRegistered) {
        m_impl->closeRegistered = true;
        // Registered before the application object is looked at, so that an application ending meanwhile
        // either runs it (and waits for this use) or is found gone.
        qAddPostRoutine(&SessionBus::close);
    }
    if (!QCoreApplication::instance()) {
        m_impl->checked = true;
        std::fprintf(stderr, "Changes made by other Shelvara programs show after a restart (no application "
                             "object to receive them)\n");
        return false;
    }
    // The connection waits for the bus's answers without a bound (and the toolkit's end waits for that
    // connection): a bus that does not answer at once (its daemon stopped by Ctrl+Z, or hung) is not
    // connected to.
    switch (lookAtTheBus(std::chrono::steady_clock::now() + connectBound)) {
    case BusAnswer::silent:
        m_impl->checked = true;
        std::fprintf(stderr,
                     "The D-Bus session bus did not answer within %d s: changes made by other Shelvara "
                     "programs show after a restart\n",
                     int(std::chrono::duration_cast<std::chrono::seconds>(connectBound).count()));
        return false;
    case BusAnswer::ending:
        return false; // asked to end meanwhile: whether there is a bus no longer matters
    case BusAnswer::answered:
    case BusAnswer::unknown:
        break;
    }
    m_impl->checked = true;
    QDBusConnection bus = QDBusConnection::sessionBus();
    m_impl->available = bus.isConnected();
    if (!m_impl->available)
        std::fprintf(stderr, "No D-Bus session bus: changes made by other Shelvara programs show after a "
                             "restart\n");
    return m_impl->available;
}

bool SessionBus::send(const QString& path, const QString& interface, const QString& member,
                      QVariantList arguments) {
    std::lock_guard use(m_impl->useMutex);
    if (m_impl->closing || !checkAvailable())
        return false;
    QDBusMessage message = QDBusMessage::createSignal(path, interface, member);
    arguments.append(scope());
    message.setArguments(arguments);
    return QDBusConnection::sessionBus().send(message);
}

bool SessionBus::listen(const QString& path, const QString& interface, const QString& member,
                        Handler handler) {
    std::lock_guard use(m_impl->useMutex);
    if (m_impl->closing || !checkAvailable())
        return false;
    Receiver* receiver = nullptr;
    bool connectNow = false;
    {
        std::lock_guard lock(m_impl->mutex);
        const QString key = path + QLatin1Char(' ') + interface + QLatin1Char(' ') + member;
        connectNow = !m_impl->connected.contains(key);
        if (connectNow)
            m_impl->connected.append(key);
        if (!m_impl->thread) {
            m_impl->thread = new QThread();
            m_impl->thread->setObjectName(QStringLiteral("session-bus-receiver"));
            m_impl->receiver = new Receiver(m_impl->useMutex, m_impl->closing);
            m_impl->receiver->moveToThread(m_impl->thread);
            m_impl->thread->start();
        }
        receiver = m_impl->receiver;
    }
    receiver->add(Receiver::Listener{path, interface, member, std::move(handler)});
    if (!connectNow)
        return true;
    return QDBusConnection::sessionBus().connect(QString(), path, interface, member, receiver,
                                                 SLOT(handle(QDBusMessage)));
}

void SessionBus::flush() {
    std::lock_guard use(m_impl->useMutex);
    if (m_impl->closing || !checkAvailable())
        return;
    QDBusMessage ping = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping"));
    QDBusConnection::sessionBus().call(ping, QDBus::Block, 2000);
}

} // namespace shelvara

#include "SessionBus.moc"
