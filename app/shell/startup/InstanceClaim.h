#pragma once
// A start's way to one instance of its library: it takes the library's lock, or else hands its link to the
// instance that holds it, trying again while that one comes up, for a bounded while. A lock that a killed or
// ended instance left is taken at once. Taken, the lock is checked to be still the file at its path, and an
// instance of the library that answers all the same (one whose lock file was removed) gets the link: this
// start does not become a second one. Nor does a start that holds the lock while another program holds the
// library's file (LibraryFileLock): reached through another folder, or started with another state folder,
// that program is the library's one. Such a start hands its link over when that program answers where it
// looks (once it has named its socket again beside a lock folder made anew, say), and otherwise ends without
// running, within fileHolderPatience of its own start; so does every start that waits behind it, which it
// tells so through a second lock beside the library's ("waits-for-file"), held for as long as it waits. A
// start that meets the file held by a program whose own file it was, moved or replaced under it, ends at once
// saying so (LostFileRecord). A folder in the place of the socket or of its name ends the claim at once.
// Whatever the claim waits for is said once, after a quiet while. The claim looks at the library's file
// without opening it, but for taking its lock (LibraryFileLock): a start has no SQLite connection whose
// locks a descriptor's close would drop.

#include "app/shell/startup/InstanceClient.h"
#include "app/shell/startup/InstanceLock.h"

#include <QDeadlineTimer>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>

namespace shelvara {

class LibraryFileLock;

class InstanceClaim {
public:
    enum class Outcome {
        // This start holds the lock and the library's file: it is the instance.
        instance,
        // The instance took the link.
        delivered,
        // The instance refused it (the reason is in lastError()).
        refused,
        // This start holds the locks, but later starts cannot reach it: the socket's folder is not private to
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
        // Another program holds the library's file and did not answer where this start looks for it, within
        // fileHolderPatience: nothing was sent, and this start holds no lock (the reason is in lastError()).
        fileHeld,
        // Another program holds the library's file, which was its own library's file until it was moved or
        // replaced there: that program holds it until its alert is closed. Nothing was sent, and this start
        // holds no lock (the reason, as a whole sentence, is in lastError()).
        fileHeldAfterLoss,
        // The process was asked to end while it waited.
        stopped,
    };

    // How long a start waits for the instance that holds the lock to take its link: the instance may be
    // opening its library (waiting for another program's write, say) before it listens.
    static constexpr std::chrono::milliseconds startPatience{60000};
    // How long a start waits quietly; then it says what it waits for.
    static constexpr std::chrono::milliseconds quietWait{1000};
    // How long a start waits for the program that holds the library's file to be found, from when it knows
    // that another program holds the file (at once, for one that waits behind a start that knows it): a
    // running program names its socket again within about a second of its lock folder's removal.
    static constexpr std::chrono::milliseconds fileHolderPatience{10000};

    // `tell` says what the claim waits for, once per claim.
    InstanceClaim(InstanceLock& lock, LibraryFileLock& file, InstanceClient& client,
                  std::function<void(const QString&)> tell);

    // Claims the library for this start, waiting at most `patience` in all.
    Outcome run(const QString& link, std::chrono::milliseconds patience);
    // Says what the claim waits for once its quiet wait is over (called during the claim's waits).
    void tellIfDue();
    QString lastError() const { return m_lastError; }

private:
    // Lets the locks go: this start is not the instance.
    void letGo();
    Outcome done(Outcome outcome);
    // Says `what` once the quiet wait is over, unless something was said already.
    void waitFor(const QString& what);
    // Why the program that holds the library's file holds it, when that program lost it as its own library's
    // file: a whole sentence.
    std::optional<QString> heldAfterLoss() const;

    InstanceLock& m_lock;
    LibraryFileLock& m_file;
    InstanceClient& m_client;
    std::function<void(const QString&)> m_tell;
    // Held by this start while it holds the library's lock and waits for the program that holds the file.
    InstanceLock m_waitsForFile;
    // What the claim waits for, until it is said at the time given; whether it was said.
    QString m_waitingFor;
    QDeadlineTimer m_tellAt;
    bool m_said = false;
    QString m_lastError;
};

} // namespace shelvara
