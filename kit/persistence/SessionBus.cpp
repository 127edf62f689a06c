#include "kit/persistence/SessionBus.h"

#include "platform/core/Paths.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QFileInfo>
#include <QHash>
#include <QObject>
#include <QThread>
#include <cstdio>
#include <mutex>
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
        const QDBusReply<uint> user = QDBusConnection::sessionBus().interface()->serviceUid(sender);
        const bool gone = !user.isValid() &&
                          user.error().name() == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner");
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
    std::mutex& m_useMutex;
    const bool& m_closing;
    std::mutex m_mutex;
    std::vector<Listener> m_listeners;
    QHash<QString, bool> m_senders;
};

} // namespace sessionbus
using sessionbus::Receiver;

struct SessionBus::Impl {
    // Held by every use of the bus connection, and by the application's end: a store queue that starts to
    // listen while the program returns from main would otherwise reach Qt's D-Bus objects as they are
    // destroyed (a crash at exit). Once the application object is gone nothing uses the bus any more.
    std::mutex useMutex;
    bool closing = false;
    std::mutex mutex;
    bool checked = false;
    bool available = false;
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
    std::lock_guard use(shared().m_impl->useMutex);
    shared().m_impl->closing = true;
}

bool SessionBus::isAvailable() {
    std::lock_guard use(m_impl->useMutex);
    return !m_impl->closing && checkAvailable();
}

bool SessionBus::checkAvailable() {
    std::lock_guard lock(m_impl->mutex);
    if (m_impl->checked)
        return m_impl->available;
    m_impl->checked = true;
    // Registered before the application object is looked at, so that an application ending meanwhile
    // either runs it (and waits for this use) or is found gone.
    qAddPostRoutine(&SessionBus::close);
    if (!QCoreApplication::instance()) {
        std::fprintf(stderr, "Changes made by other Shelvara programs show after a restart (no application "
                             "object to receive them)\n");
        return false;
    }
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
