#pragma once
// Keeps one running application per user and library: the instance holds a lock (a file beside its socket,
// locked for as long as it runs as the instance; the system lets it go with a process that is killed) and,
// once it is up, listens on a local socket in a folder only its user may open; a later start that cannot
// take the lock hands its book link (or just the wish to be shown) to the instance and exits. Both ends
// check that the other runs as the same user before trusting it. Requests are one line of UTF-8 text, "open
// <book link>" or "activate", at most 4 KiB; anything else (a link that is not a book link too) is refused
// with a message and the answer "error <reason>"; a request taken is answered "ok".

#include <QObject>
#include <QString>
#include <chrono>

class QLocalServer;
class QLocalSocket;

namespace shelvara {

class InstanceChannel : public QObject {
    Q_OBJECT
public:
    static constexpr qsizetype maximumRequestSize = 4096;

    // serverName: the socket's path; empty takes defaultServerName(). Its folder is made (mode 0700) when
    // missing, and used only while it is a real folder of this user that no one else may open.
    explicit InstanceChannel(QString serverName = {}, QObject* parent = nullptr);
    ~InstanceChannel() override;

    // A socket in the private folder "shelvara" of the user's runtime folder (in the temporary folder,
    // "shelvara-<user id>", when there is no runtime folder of the user's own), named after the library's
    // folder so that separate libraries run side by side.
    static QString defaultServerName();
    const QString& serverName() const { return m_serverName; }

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
    // Hands "open <link>" (or "activate" for an empty link) to a running instance; each wait (to connect,
    // to send, for the answer) lasts at most `timeout`, and none once the process is asked to end
    // (TerminationSignals).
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
        // No lock taken and nothing delivered: the folder is not private to the user, the socket is held by
        // another user, or the lock cannot be used (then the start asked once, and nobody answered; the
        // reason is in lastError()). The start runs on its own.
        unsafe,
        // The instance holding the lock did not take the link in time (the reason is in lastError()).
        unanswered,
        // The process was asked to end while it waited.
        stopped,
    };
    // The start's way to one instance: takes the lock, or else hands the link to the instance that holds
    // it, trying again while that one comes up, for at most `patience`. A lock that an instance let go as it
    // ended, or that a killed one left, is taken at once.
    Claim claim(const QString& link, std::chrono::milliseconds patience = startPatience);
    // Starts listening, taking the lock first when this object does not hold it yet; since only the
    // holder of the lock listens, a socket found at the name was left by an instance that ended without
    // cleaning up, and is replaced. False (reason in lastError()) when another instance holds the lock, the
    // socket cannot be made or its folder is not private to the user. Connections from processes of
    // another user are closed unanswered.
    bool listen();
    bool isListening() const;
    // Stops answering later starts, removes the socket and lets the lock go; they then become the instance.
    void stopListening();
    QString lastError() const { return m_lastError; }

signals:
    // Another instance asks to open this book link (already checked by BookLink).
    void openRequested(const QString& link);
    void activateRequested();

private:
    // Makes the socket's folder when missing and checks that only this user can open it.
    bool checkFolder();
    enum class Lock { taken, heldElsewhere, failed };
    // Takes the lock beside the socket without waiting (the folder checked first).
    Lock takeLock();
    void releaseLock();
    void accept();
    void readRequest(QLocalSocket* socket);
    void answer(QLocalSocket* socket, const QByteArray& reply);

    QString m_serverName;
    QLocalServer* m_server = nullptr;
    // The lock's descriptor while this object holds it.
    int m_lock = -1;
    QString m_lastError;
};

} // namespace shelvara
