#pragma once
// The kit's broadcast signals on the D-Bus session bus: sending from any thread, and listening on a
// receiver thread of its own, so delivery never waits for the main event loop. Every signal carries the
// group container as its last argument and receivers ignore other containers and other users' programs, so
// processes hear only their user's programs that share their store. Without a session bus, one warning is
// printed and nothing is sent.

#include <QString>
#include <QVariantList>
#include <functional>

namespace shelvara {

class SessionBus {
public:
    using Handler = std::function<void(const QVariantList& arguments)>;

    static SessionBus& shared();

    // True when the session bus is reachable; the first failure prints one warning.
    bool isAvailable();
    // Broadcasts the signal with the arguments followed by the scope; false when there is no bus.
    bool send(const QString& path, const QString& interface, const QString& member, QVariantList arguments);
    // Calls the handler, on the receiver thread, for every signal of that path, interface and member whose
    // scope is this process's (the scope argument is removed) and whose sender runs as this process's
    // user. False when there is no bus.
    bool listen(const QString& path, const QString& interface, const QString& member, Handler handler);
    // Returns once what was sent so far has reached the bus (one round trip), for programs about to end.
    void flush();

    // The group container of this process, as the signals carry it.
    static QString scope();

private:
    SessionBus();
    // Run when the application object ends: no use of the bus starts after it.
    static void close();
    bool checkAvailable();
    struct Impl;
    Impl* m_impl;
};

} // namespace shelvara
