#pragma once
// Keeps one running application per user and library, however the library is reached (through a link to its
// folder or file, from a session with another runtime folder): the instance holds a lock that belongs to the
// library, a file in a private folder beside the library's real file, locked for as long as the process runs
// (the system lets it go with a process that ends or is killed), and, once it is up, listens on a local
// socket in a folder only its user may open and writes that socket's path into the file "socket" beside the
// lock. A later start that cannot take the lock (or that took a lock file made anew while the instance ran)
// reads the path there and hands its book link (or just the wish to be shown) to the instance, and exits.
// Both ends check that the other runs as the same user before trusting it. Requests are one line of UTF-8
// text, "open <book link>" or "activate", at most 4 KiB; anything else (a link that is not a book link too)
// is refused with a message and the answer "error <reason>"; a request taken is answered "ok".

#include <QObject>
#include <QString>
#include <chrono>
#include <optional>
#include <sys/types.h>

class QLocalSocket;
class QSocketNotifier;
class QTimer;

namespace shelvara {

class InstanceChannel : public QObject {
    Q_OBJECT
public:
    static constexpr qsizetype maximumRequestSize = 4096;

    // Where the instance of one library is found.
    struct Address {
        // The lock file. Its folder is made (mode 0700) when missing, and used only while it is a real
        // folder of this user that no one else may open; the file, and the file "socket" beside it that
        // names the instance's socket, only while they are regular files of this user's.
        QString lock;
        // The socket this start listens on as the instance, and asks when the one named beside the lock
        // does not answer. Its folder is made and checked as the lock's.
        QString socket;
    };
    // For the library of this environment, by its canonical path (links resolved): the lock
    // "<library file>-instance/lock" beside the library's real file, and a socket named after that path in
    // the private folder "shelvara" of the user's runtime folder (in the temporary folder,
    // "shelvara-<user id>", when there is no runtime folder of the user's own or its path leaves no room
    // for a socket's name).
    static Address defaultAddress();

    explicit InstanceChannel(Address address = defaultAddress(), QObject* parent = nullptr);
    ~InstanceChannel() override;

    enum class ForwardResult {
        // No instance is listening.
        noInstance,
        // The running instance took the request.
        delivered,
        // The running instance refused the request (the reason is in lastError()).
        refused,
        // Nothing was sent: the socket's folder is not private to the user, or the socket is held by
        // another user (the reason is in lastError()).
        unsafe,
    };
    // Hands "open <link>" (or "activate" for an empty link) to a running instance: the one whose socket is
    // named beside the lock, else one on this object's socket. Each wait (to connect, to send, for the
    // answer) lasts at most `timeout`, and none once the process is asked to end (TerminationSignals).
    ForwardResult forward(const QString& link,
                          std::chrono::milliseconds timeout = std::chrono::milliseconds(3000));

    // How long a start waits for the instance that holds the lock to take its link: the instance may be
    // opening its library (waiting for another program's write, say) before it listens.
    static constexpr std::chrono::milliseconds startPatience{60000};
    enum class Claim {
        // This start holds the lock: it is the instance.
        instance,
        // The instance took the link.
        delivered,
        // The instance refused it (the reason is in lastError()).
        refused,
        // Later starts cannot reach this one, and it runs on its own: the socket's folder is not private to
        // the user or the socket is held by another user (this start holds the lock all the same), or the
        // lock cannot be used (then the start asked once, and nobody answered). The reason is in
        // lastError().
        unsafe,
        // Another instance holds the lock, but its socket is in a folder that is not private to the user or
        // is held by another user: nothing was sent (the reason is in lastError()).
        unreachable,
        // The instance holding the lock did not take the link in time (the reason is in lastError()).
        unanswered,
        // The process was asked to end while it waited.
        stopped,
    };
    // The start's way to one instance: takes the lock, or else hands the link to the instance that holds
    // it, trying again while that one comes up, for at most `patience`. A lock that a killed or ended
    // instance left is taken at once. Taken, the lock is checked to be still the file at its path, and an
    // instance that answers all the same (one whose lock file was removed) gets the link: this start does
    // not become a second one.
    Claim claim(const QString& link, std::chrono::milliseconds patience = startPatience);
    // Starts listening, taking the lock first when this object does not hold it yet, and names the socket
    // beside the lock. A socket found at the path is replaced only when nothing answers on it (one left by
    // an instance that was killed). False (reason in lastError()) when another instance holds the lock or
    // answers on the socket, the socket cannot be made or a folder is not private to the user. Connections
    // from processes of another user are closed unanswered. While it listens, a lock file removed or
    // replaced is taken again as soon as it can be, and the socket named again when its name went, so that
    // starts keep finding this instance.
    bool listen();
    bool isListening() const;
    // Stops answering later starts and removes the socket (only the one this object made); the lock stays
    // held, so that a later start waits for this instance's end before it becomes the instance.
    void stopListening();
    // Stops listening and lets the lock go: a later start becomes the instance at once.
    void letGo();
    // The lock stays held after this object is gone, until the process ends: an instance's end may still
    // store after its channel went.
    void holdLockUntilTheProcessEnds() { m_holdToTheEnd = true; }
    QString lastError() const { return m_lastError; }

signals:
    // Another instance asks to open this book link (already checked by BookLink).
    void openRequested(const QString& link);
    void activateRequested();

private:
    // Makes the socket's folder when missing and checks that only this user can open it.
    bool checkSocketFolder();
    enum class Lock { taken, heldElsewhere, failed };
    // Takes the lock without waiting (its folder checked first).
    Lock takeLock();
    void releaseLock();
    // Whether the lock file at the path is still the one this object holds; if not, takes the one there
    // (made when missing) when it is free. Names the socket again when its name is not beside the lock.
    void keepLock();
    // The file beside the lock that names the instance's socket.
    QString recordPath() const;
    // Names the socket beside the lock for the starts to come.
    void recordSocket();
    // The socket named beside the lock, when one is.
    std::optional<QString> recordedSocket() const;
    ForwardResult forwardTo(const QString& socketPath, const QString& link,
                            std::chrono::milliseconds timeout);
    bool bindSocket();
    void accept();
    void readRequest(QLocalSocket* socket);
    void answer(QLocalSocket* socket, const QByteArray& reply);

    Address m_address;
    // The listening socket's descriptor, and the socket file it made (to remove only that one).
    int m_listener = -1;
    dev_t m_socketDevice = 0;
    ino_t m_socketInode = 0;
    QSocketNotifier* m_notifier = nullptr;
    QTimer* m_lockWatch = nullptr;
    // The lock's descriptor while this object holds it.
    int m_lock = -1;
    bool m_holdToTheEnd = false;
    QString m_lastError;
};

} // namespace shelvara
