#pragma once
// A start's way to hand its request to the running instance of its library: through the socket named beside
// the library's lock (SocketRecord), in a folder private to the user, else through the start's own socket.
// Only a socket is asked (a link at its path is not followed), only once the process at its other end is
// known to run as this user, and only when it greets the start with this very library (InstanceProtocol):
// behind a name copied with a library's folder, or left over, another library's instance may answer.

#include "app/shell/startup/InstanceAddress.h"

#include <QString>
#include <chrono>
#include <functional>
#include <optional>

namespace shelvara {

class InstanceClient {
public:
    enum class Result {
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

    explicit InstanceClient(InstanceAddress address) : m_address(std::move(address)) {}

    // Called again and again while a wait lasts (about every 100 ms).
    void setDuringWaits(std::function<void()> hook) { m_duringWaits = std::move(hook); }
    // Hands "open <link>" (or "activate" for an empty link) to the running instance. Each wait (to connect,
    // for the greeting, to send, for the answer) lasts at most `timeout`, and none once the process is asked
    // to end (TerminationSignals). `holdingTheLock`: this start holds the library's lock, so that a name
    // beside it in a folder that others may open is one an earlier holder left, not a reason to send nothing.
    Result forward(const QString& link, std::chrono::milliseconds timeout, bool holdingTheLock);
    // Why this start, as the instance (`holding` the lock), could not be reached by later starts, or else why
    // it cannot reach the instance that holds the lock: a folder where the socket or its name would be, which
    // no start removes. The reason as a whole sentence.
    std::optional<QString> blockedBecause(bool holding) const;
    // Makes the socket's folder when missing and checks that only this user can open it.
    std::optional<QString> socketFolderProblem() const;
    // Why the last request was not delivered; empty when nothing was said of it.
    QString lastError() const { return m_lastError; }

private:
    Result forwardTo(const QString& socketPath, const QString& link, std::chrono::milliseconds timeout);
    // Waits for `done` (given how long it may wait) in short steps, for at most `timeout`.
    bool waitInSteps(std::chrono::milliseconds timeout, const std::function<bool(int)>& done) const;

    InstanceAddress m_address;
    std::function<void()> m_duringWaits;
    QString m_lastError;
};

} // namespace shelvara
