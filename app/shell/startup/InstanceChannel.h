#pragma once
// Keeps one running application per user and library, however the library is reached (through a link to its
// folder or file, through a bind mount, from a session with another runtime folder or state folder): the
// instance holds a lock that belongs to the library (InstanceLock, in the instance folder of the user's state
// folder that InstanceAddress names and InstanceFolder mends) and a lock on the library's file itself
// (LibraryFileLock), both until its end has let the library go, or else for as long as the process runs
// (the system lets them go with a process that ends or is killed). Once it is up, it listens on a local
// socket in a folder only its user may open (InstanceServer) and names that socket beside the lock
// (SocketRecord). A later start takes the locks or hands its book link (or just the wish to be shown) to the
// instance (InstanceClaim, through InstanceClient), and exits; one that can neither take the locks nor reach
// a running instance runs no program. The instance greets each start with the library it holds, and a start
// hands its request only to the instance of its own library (InstanceProtocol). Both ends check that the
// other runs as the same user before trusting it. An instance whose library's file was moved or replaced
// under it leaves a word for the starts that meet the file it still holds, which they cannot reach it from
// (LostFileRecord).

#include "app/shell/startup/InstanceAddress.h"
#include "app/shell/startup/InstanceClaim.h"
#include "app/shell/startup/InstanceClient.h"
#include "app/shell/startup/InstanceLock.h"
#include "app/shell/startup/InstanceProtocol.h"
#include "app/shell/startup/LibraryFileLock.h"
#include "app/shell/startup/LostFileRecord.h"
#include "app/shell/startup/SocketRecord.h"

#include <QObject>
#include <QString>
#include <chrono>
#include <memory>

class QTimer;

namespace shelvara {

class InstanceServer;

class InstanceChannel : public QObject {
    Q_OBJECT
public:
    static constexpr qsizetype maximumRequestSize = InstanceProtocol::maximumRequestSize;

    using Address = InstanceAddress;
    // For the library of this environment (InstanceAddress::ofTheLibrary()).
    static Address defaultAddress() { return InstanceAddress::ofTheLibrary(); }

    explicit InstanceChannel(Address address = defaultAddress(), QObject* parent = nullptr);
    ~InstanceChannel() override;

    using ForwardResult = InstanceClient::Result;
    // Hands "open <link>" (or "activate" for an empty link) to the running instance of this library, as
    // InstanceClient does.
    ForwardResult forward(const QString& link,
                          std::chrono::milliseconds timeout = std::chrono::milliseconds(3000));

    static constexpr std::chrono::milliseconds startPatience = InstanceClaim::startPatience;
    static constexpr std::chrono::milliseconds quietWait = InstanceClaim::quietWait;
    using Claim = InstanceClaim::Outcome;
    // The start's way to one instance (InstanceClaim), saying what it waits for through waiting().
    Claim claim(const QString& link, std::chrono::milliseconds patience = startPatience);
    // Starts listening, taking the library's lock first when this object does not hold it yet, and names the
    // socket beside the lock. False (reason in lastError()) when another instance holds the lock or answers
    // on the socket, the socket cannot be made or a folder is not private to the user. While it listens,
    // about once a second: the lock's folders are mended, a lock file removed or replaced is taken again as
    // soon as it can be (InstanceLock::keep); the socket is made again when its file went (a cleaner of
    // temporary folders) or something else stands there; and its name is written again when it went, so that
    // starts keep finding this instance. What stops that is said once.
    bool listen();
    bool isListening() const;
    // Stops answering later starts and removes the socket (only the one this object made); the locks stay
    // held, so that a later start waits for this instance's end before it becomes the instance.
    void stopListening();
    // Stops listening and lets the locks go: a later start becomes the instance at once. Before this process
    // opened the library's store, or at its end once nothing more is written to the library and every
    // connection to it has closed: then a later start does not wait for the process's last moments (the
    // system's teardown of its watches of files, which can take seconds on a busy machine). While another
    // descriptor of this process still has the library's file open, both locks stay held to the process's
    // end, and false is returned: letting the file's go would drop that connection's record locks
    // (LibraryFileLock).
    bool letGo();
    // The locks stay held after this object is gone, until the process ends (or letGo()): an instance's end
    // may still store after its channel went.
    void holdLockUntilTheProcessEnds();
    // The record through which this instance, once its library's file was moved or replaced while it holds
    // that file's lock, tells the starts that meet the file why they cannot reach it (LostFileRecord); none
    // while it holds no lock on the file. Nothing is opened: the process may have the store open.
    std::unique_ptr<LostFileRecord> lossRecord() const;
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
    // The watch of the listening instance: the lock, the socket and its name (see listen()).
    void keepReachable();
    void keepSocket();
    void keepSocketName();
    // Says once (for as long as the problem lasts) what the instance cannot do.
    static void sayOnce(QString& said, const QString& message);

    Address m_address;
    InstanceLock m_lock;
    LibraryFileLock m_file;
    SocketRecord m_record;
    InstanceClient m_client;
    InstanceClaim m_claim;
    InstanceServer* m_server = nullptr;
    QTimer* m_watch = nullptr;
    // What the instance said last of its socket and of its socket's name (empty while all is well).
    QString m_saidOfSocket;
    QString m_saidOfSocketName;
    QString m_lastError;
};

} // namespace shelvara
