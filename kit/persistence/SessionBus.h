#pragma once
// The kit's broadcast signals on the D-Bus session bus: sending from any thread, and listening on a
// receiver thread of its own, so delivery never waits for the main event loop. Every signal carries the
// group container as its last argument and receivers ignore other containers and other users' programs, so
// processes hear only their user's programs that share their store. Without a session bus, one warning is
// printed and nothing is sent; so too when the bus does not answer (its daemon stopped or hung): no use of it
// waits for the bus without a bound.

#include <QString>
#include <QVariantList>
#include <chrono>
#include <functional>

namespace shelvara {

class SessionBus {
public:
    using Handler = std::function<void(const QVariantList& arguments)>;

    static SessionBus& shared();

    // How long the first use waits for the bus to answer before the program connects to it: past it, the bus
    // is taken for missing (and so it is, without a wait, once the program is asked to end).
    static constexpr std::chrono::milliseconds connectBound{5000};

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
    // Whether the bus answers the first words of a connection by the deadline, before the program connects
    // to it: `unknown` when there is no socket of it to ask (the toolkit then finds out on its own, at once).
    enum class BusAnswer { answered, silent, unknown, ending };
    static BusAnswer lookAtTheBus(std::chrono::steady_clock::time_point deadline);
    struct Impl;
    Impl* m_impl;
};

} // namespace shelvara
