#pragma once
// Keeps one running application per user and library, however the library is reached (through a link to its
// folder or file, through a bind mount, from a session with another runtime folder): the instance holds a
// lock that belongs to the library, locked for as long as the process runs (the system lets it go with a
// process that ends or is killed), and, once it is up, listens on a local socket in a folder only its user
// may open and writes that socket's path into the file "socket" beside the lock. Every start of a library
// finds its lock in one place, whatever the folders' modes: the private folder "shelvara/instance-<key>" of
// the user's state folder, named after what every path to the library shares and a copy of it does not (the
// device and inode of the folder that holds the library's real file, and the file's name). The program's own
// folders there are mended rather than passed over: a link, a file or a FIFO of the user's own in the place
// of either folder or of the lock is replaced (nothing is followed through a link and no FIFO is read), and a
// folder of the user's own that others may write into (or, for the lock's own folder, open) is closed to
// them. A start that cannot have such a folder runs no program. A later start that cannot take the lock (or
// that took a lock file made anew while the instance ran) reads the socket's path there and hands its book
// link (or just the wish to be shown) to the instance, and exits; one that can neither take the lock nor
// reach a running instance runs no program. The instance greets each start with the library it holds, and a
// start hands its request only to the instance of its own library. Both ends check that the other runs as the
// same user before trusting it. Requests are one line of UTF-8 text, "open <book link>" or "activate", at
// most 4 KiB; anything else (a link that is not a book link too) is refused with a message and the answer
// "error <reason>"; a request taken is answered "ok". The server side is the class's own (bind, listen,
// accept on a descriptor of its own) rather than QLocalServer's: it must make its socket's file itself, to
// replace only what nobody answers on and remove only its own, and check the peer's user on each connection.

#include <QDeadlineTimer>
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
        // The lock file, in a folder made (mode 0700) when missing, whose own folder (the program's, made
        // when missing too) is in turn the user's and closed to others' writes. A link, a file or a FIFO of
        // this user's in the place of either folder is replaced by the folder; a folder of this user's open
        // to others is closed to them; and what stands in the lock's place, or in that of the file "socket"
        // beside it that names the instance's socket, is replaced when it is not a regular file of this
        // user's.
        QString lock;
        // The socket this start listens on as the instance, and asks when the one named beside the lock
        // does not answer. Its folder is made when missing, and used only while it is private to the user.
        QString socket;
        // The library this instance holds, as every path to it shows it: the instance greets each start with
        // it, and a start hands its request only to an instance of the same library.
        QString library;
    };
    // For the library of this environment, by the identity of its real file (links resolved; the device and
    // inode of its folder, which a bind mount shares, and its name): the lock
    // "shelvara/instance-<key>/lock" in the user's state folder ($XDG_STATE_HOME, else ~/.local/state), which
    // every session of the user shares, and a socket named after the key in the private folder "shelvara" of
    // the user's runtime folder (in the temporary folder, "shelvara-<user id>", when there is no runtime
    // folder of the user's own or its path leaves no room for a socket's name).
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
        // Only an instance of another library answered (behind a name copied with its folder, or left over):
        // nothing was sent (which one is in lastError()).
        otherLibrary,
    };
    // Hands "open <link>" (or "activate" for an empty link) to the running instance of this library: the one
    // whose socket is named beside the lock (in a folder that is private to the user), else one on this
    // object's socket. Only a socket is asked: a link at its path is not followed. Each wait (to connect, for
    // the instance's greeting, to send, for the answer) lasts at most `timeout`, and none once the process is
    // asked to end (TerminationSignals).
    ForwardResult forward(const QString& link,
                          std::chrono::milliseconds timeout = std::chrono::milliseconds(3000));

    // How long a start waits for the instance that holds the lock to take its link: the instance may be
    // opening its library (waiting for another program's write, say) before it listens.
    static constexpr std::chrono::milliseconds startPatience{60000};
    // How long a start waits for the instance quietly; then it says what it waits for (waiting()).
    static constexpr std::chrono::milliseconds quietWait{1000};
    enum class Claim {
        // This start holds the lock: it is the instance.
        instance,
        // The instance took the link.
        delivered,
        // The instance refused it (the reason is in lastError()).
        refused,
        // This start holds the lock, but later starts cannot reach it: the socket's folder is not private to
        // the user or the socket is held by another user (the reason is in lastError()).
        unsafe,
        // Another instance holds the lock, but its socket is in a folder that is not private to the user or
        // is held by another user: nothing was sent (the reason is in lastError()).
        unreachable,
        // The instance holding the lock did not take the link in time (the reason is in lastError()).
        unanswered,
        // No lock that belongs to the library could be taken, and nobody answered when asked once: this start
        // cannot make sure that it would be the only instance (the reason is in lastError()).
        unlocked,
        // A folder stands where the socket or its name would be, which no start removes: this start, were it
        // the instance, could not be reached, or it cannot reach the one that holds the lock. It holds no
        // lock (the reason, as a whole sentence, is in lastError()).
        blocked,
        // The process was asked to end while it waited.
        stopped,
    };
    // The start's way to one instance: takes the lock, or else hands the link to the instance that holds
    // it, trying again while that one comes up, for at most `patience` (saying what it waits for once
    // quietWait has gone by, through waiting()). A lock that a killed or ended instance left is taken at
    // once. Taken, the lock is checked to be still the file at its path, and an instance of the library that
    // answers all the same (one whose lock file was removed) gets the link: this start does not become a
    // second one. A folder in the place of the socket or of its name ends the claim at once (blocked).
    Claim claim(const QString& link, std::chrono::milliseconds patience = startPatience);
    // Starts listening, taking the lock first when this object does not hold it yet, and names the socket
    // beside the lock. What stands at the socket's path is replaced when it is not a socket anybody answers
    // on (one left by an instance that was killed, a link, a FIFO). False (reason in lastError()) when
    // another instance holds the lock or answers on the socket, the socket cannot be made or a folder is not
    // private to the user. Connections from processes of another user are closed unanswered; the others are
    // greeted with the library this instance holds ("library <key>"). While it listens, about once a
    // second: the lock's folders are mended (see Address::lock), a lock file removed or replaced is taken
    // again as soon as it can be; the socket is made again when its file went (a cleaner of temporary
    // folders) or something else stands there; and its name is written again when it went, so that starts
    // keep finding this instance. What stops that is said once.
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
    // The claim has waited quietWait for the running instance: what it waits for, as a sentence. Said once
    // per claim.
    void waiting(const QString& what);

private:
    // Makes the socket's folder when missing and checks that only this user can open it.
    bool checkSocketFolder();
    enum class Lock { taken, heldElsewhere, failed };
    // Takes the library's lock without waiting (its folder checked first).
    Lock takeLock();
    // Takes the lock in its folder, opened as `folder`.
    Lock takeLockIn(int folder);
    void releaseLock();
    // The watch of the listening instance: the lock, the socket and its name (see listen()).
    void keepReachable();
    // Whether the lock file at the library's lock path is still the one this object holds; if not, takes
    // the one there (made when missing) when it is free.
    void keepLock();
    // Listens anew when the socket's file is no longer this instance's.
    void keepSocket();
    // Names the socket beside the held lock again when that name is not this instance's socket.
    void keepSocketName();
    // Names the socket beside the held lock for the starts to come.
    bool recordSocket();
    // The socket named beside the lock, when its folder is private to the user.
    std::optional<QString> recordedSocket() const;
    // Why this start, as the instance (`holding` the lock), could not be reached by later starts, or else why
    // it cannot reach the instance that holds the lock: a folder where the socket or its name would be.
    std::optional<QString> blockedBecause(bool holding) const;
    ForwardResult forwardTo(const QString& socketPath, const QString& link,
                            std::chrono::milliseconds timeout);
    // Says once (for as long as the problem lasts) what the instance cannot do.
    static void sayOnce(QString& said, const QString& message);
    // Says what the claim waits for once its quiet wait is over.
    void tellWaiting();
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
    QTimer* m_watch = nullptr;
    // The lock's descriptor while this object holds it.
    int m_lock = -1;
    bool m_holdToTheEnd = false;
    // What the claim waits for, until it is said at the time given.
    QString m_waitingFor;
    QDeadlineTimer m_tellAt;
    // What the instance said last of its socket and of its socket's name (empty while all is well).
    QString m_saidOfSocket;
    QString m_saidOfSocketName;
    QString m_lastError;
};

} // namespace shelvara
