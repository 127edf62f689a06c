#include "app/shell/startup/InstanceClaim.h"

#include "app/shell/startup/InstanceLock.h"
#include "app/shell/startup/LibraryFileLock.h"
#include "app/shell/startup/LostFileRecord.h"
#include "platform/core/TerminationSignals.h"

#include <QFileInfo>
#include <optional>
#include <thread>

namespace shelvara {

namespace {

// How long a start waits at least for an instance that took its connection to greet it and to answer.
constexpr std::chrono::milliseconds leastAnswerWait{500};

qint64 seconds(std::chrono::milliseconds duration) {
    return std::chrono::duration_cast<std::chrono::seconds>(duration).count();
}

} // namespace

InstanceClaim::InstanceClaim(InstanceLock& lock, LibraryFileLock& file, InstanceClient& client,
                             std::function<void(const QString&)> tell)
    : m_lock(lock), m_file(file), m_client(client), m_tell(std::move(tell)),
      m_waitsForFile(QFileInfo(lock.path()).absolutePath() + QStringLiteral("/waits-for-file")) {}

void InstanceClaim::tellIfDue() {
    if (m_waitingFor.isEmpty() || !m_tellAt.hasExpired())
        return;
    const QString what = std::exchange(m_waitingFor, QString());
    m_said = true;
    if (m_tell)
        m_tell(what);
}

void InstanceClaim::waitFor(const QString& what) {
    if (!m_said)
        m_waitingFor = what;
}

void InstanceClaim::letGo() {
    m_waitsForFile.release();
    m_file.release();
    m_lock.release();
}

InstanceClaim::Outcome InstanceClaim::done(Outcome outcome) {
    // Whatever the claim ends with, nothing more is said of its wait.
    m_waitingFor.clear();
    return outcome;
}

std::optional<QString> InstanceClaim::heldAfterLoss() const {
    // The file is looked at, not opened.
    const auto file = LibraryFileLock::identityAt(m_file.path());
    if (!file)
        return std::nullopt;
    const auto word = LostFileRecord(m_lock.path(), *file).read();
    if (!word)
        return std::nullopt;
    const QString what = word->loss == LostFileRecord::Loss::moved
                             ? QStringLiteral("the file was moved from there")
                             : QStringLiteral("another file was put in its place there");
    return QStringLiteral(
               "Another Shelvara (process %1) holds the library file %2 until its alert is closed: it "
               "had the file open at %3, and %4 while it ran. Close that Shelvara's alert, then start "
               "Shelvara again.")
        .arg(word->process)
        .arg(m_file.path(), word->openedAt, what);
}

InstanceClaim::Outcome InstanceClaim::run(const QString& link, std::chrono::milliseconds patience) {
    using Result = InstanceClient::Result;
    const QDeadlineTimer deadline(patience);
    m_tellAt = QDeadlineTimer(quietWait);
    m_said = false;
    m_waitingFor.clear();
    // Set once this start knows that a program it has not reached yet holds the library's file.
    std::optional<QDeadlineTimer> fileDeadline;
    const auto fileIsHeld = [&] {
        if (fileDeadline)
            return;
        fileDeadline.emplace(std::min(patience, fileHolderPatience));
        waitFor(QStringLiteral("Shelvara already runs on this library (it holds the library file %1) but has "
                               "not answered yet: waiting for it, at most %2 s.")
                    .arg(m_file.path())
                    .arg(seconds(std::min(patience, fileHolderPatience))));
    };
    for (;;) {
        QString problem;
        const InstanceLock::Taken lock = m_lock.take(&problem);
        if (lock == InstanceLock::Taken::failed) {
            // Without a lock that belongs to the library, a start asks once, and runs no program when nobody
            // answers: it could not make sure that it would be the only one.
            switch (m_client.forward(link, std::chrono::milliseconds(3000), false)) {
            case Result::delivered:
                return done(Outcome::delivered);
            case Result::refused:
                m_lastError = m_client.lastError();
                return done(Outcome::refused);
            case Result::unsafe:
            case Result::otherLibrary:
            case Result::noInstance:
                break;
            }
            m_lastError = problem;
            return done(Outcome::unlocked);
        }
        const bool holding = lock == InstanceLock::Taken::taken;
        // The lock's holder may be a start that waits for another program holding the library's file, as
        // this one would: then this start waits for that program as the holder does, from its own start, not
        // from the holder's end. Else it is the instance, which may be opening its library before it listens.
        const bool behindAStart = !holding && m_waitsForFile.isHeldElsewhere();
        if (behindAStart)
            fileIsHeld();
        else if (!holding && !fileDeadline)
            waitFor(QStringLiteral("Shelvara already runs on this library (it holds the lock %1) but has not "
                                   "taken the request yet: waiting for it, at most %2 s.")
                        .arg(m_lock.path())
                        .arg(seconds(patience)));
        // The instance answers once it is up: until then its socket is missing, or one that a killed
        // instance left, which nobody answers on. With the lock taken, an instance that answers all the
        // same lost its lock file (removed by hand, say) and is the one instance still. However little of
        // the patience is left, one that answers is given a moment: slow by a moment, it has not refused.
        std::chrono::milliseconds answerWait(deadline.remainingTime());
        if (fileDeadline)
            answerWait = std::min(answerWait, std::chrono::milliseconds(fileDeadline->remainingTime()));
        const Result forwarded = m_client.forward(link, std::max(answerWait, leastAnswerWait), holding);
        m_lastError = m_client.lastError();
        if (forwarded == Result::delivered) {
            letGo();
            return done(Outcome::delivered);
        }
        // Asked to end meanwhile, the start stops waiting, whatever the instance did not answer yet.
        if (platform::TerminationSignals::received()) {
            letGo();
            return done(Outcome::stopped);
        }
        if (forwarded == Result::refused) {
            letGo();
            return done(Outcome::refused);
        }
        // Unsafe to reach, a running instance is not joined by a second one either.
        if (forwarded == Result::unsafe && !holding)
            return done(Outcome::unreachable);
        // What no start removes, and what would keep starts from finding the instance for as long as it
        // runs, is said at once rather than waited out.
        if (forwarded != Result::unsafe) {
            if (const auto why = m_client.blockedBecause(holding)) {
                letGo();
                m_lastError = *why;
                return done(Outcome::blocked);
            }
        }
        if (holding) {
            if (m_file.take(&problem) != LibraryFileLock::Taken::heldElsewhere) {
                m_waitsForFile.release();
                return done(forwarded == Result::unsafe ? Outcome::unsafe : Outcome::instance);
            }
            // Another program holds the file: one whose lock folder was removed a moment ago names its socket
            // again beside the new one within about a second, and is asked then. Starts behind this one are
            // told what it waits for (the lock taken again as soon as a look of theirs lets it go).
            fileIsHeld();
            if (!m_waitsForFile.isHeld())
                m_waitsForFile.take(&problem);
        }
        if (holding || behindAStart) {
            // A program that lost the file as its own library's file holds it until its alert is closed, and
            // tells so at once.
            if (const auto why = heldAfterLoss()) {
                letGo();
                m_lastError = *why;
                return done(Outcome::fileHeldAfterLoss);
            }
            if (fileDeadline->hasExpired()) {
                letGo();
                m_lastError =
                    QStringLiteral("Another Shelvara holds the library file %1 and answers nowhere this "
                                   "start looks for it: it was started on that file through another "
                                   "folder, or with other state and runtime folders.")
                        .arg(m_file.path());
                return done(Outcome::fileHeld);
            }
        } else if (deadline.hasExpired()) {
            m_lastError =
                QStringLiteral("The running instance did not answer within %1 s.").arg(seconds(patience));
            return done(Outcome::unanswered);
        }
        tellIfDue();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

} // namespace shelvara
