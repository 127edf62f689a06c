#pragma once
// Looks up, in the background once an import has stored its books, the covers of the imported books that
// have none: a bounded number of page requests at a time, each found cover written on its own into the
// stored book (the address, and the volume id when the book has none). The pass stops at the first
// answer that does not come (the site is unreachable) or after several refusals in a row; the books it
// did not reach are looked up again by the next import's pass. Given a preferences store, the books not
// yet looked up are kept there as well, so that a quit or a crash leaves them to the next import of a
// later run of the program. Its owner ends it with shutDown(), which returns once nothing the pass started
// still runs: the completions of its reads, writes and lookups hold it weakly, so it always ends with its
// owner, on the owner's thread.

#include "kit/persistence/LocalBookRepository.h"
#include "kit/remote/RemoteBookRepository.h"
#include "kit/transfer/CoverLookup.h"
#include "kit/transfer/PendingWork.h"
#include "platform/core/UserDefaults.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace shelvara {

class ImportCoverPass : public std::enable_shared_from_this<ImportCoverPass> {
public:
    // Refusals in a row after which the site is left alone until the next import.
    static constexpr int maximumRefusalsInRow = 5;

    // What a pass did, from its start to its end.
    struct Summary {
        qsizetype asked = 0;      // pages requested
        qsizetype found = 0;      // answers with a cover
        qsizetype stored = 0;     // books given a cover
        qsizetype notReached = 0; // books left for the next import
        bool stoppedEarly = false;
    };
    using Finished = std::function<void(Summary)>;

    // The preferences key of the books not yet looked up (their identifiers, a list of texts).
    static const QString pendingKey;
    // Settled books between two writes of the preferences while a pass runs (and at its end).
    static constexpr int settledPerWrite = 100;

    // Moves the books awaiting covers that `from` keeps (the preferences of an earlier version, which kept
    // them there) into `to`, joined to those that `to` keeps already; `from` lets them go only once `to`
    // holds them all.
    static void movePending(platform::UserDefaults& from, platform::UserDefaults& to);

    // Without preferences the books not reached are kept in memory only.
    ImportCoverPass(std::shared_ptr<LocalBookRepository> books, std::shared_ptr<RemoteBookRepository> remote,
                    std::shared_ptr<platform::UserDefaults> preferences = nullptr);
    // Shuts the pass down.
    ~ImportCoverPass();
    ImportCoverPass(const ImportCoverPass&) = delete;
    ImportCoverPass& operator=(const ImportCoverPass&) = delete;

    // Keeps these books as not yet looked up, in the preferences at once: called before an import stores
    // them, so that a crash right after the store still leaves them to the next import.
    void remember(const QStringList& bookIds);

    // Looks up the covers of the stored books of these identifiers that still have none but have an
    // ISBN, with the books a previous pass did not reach. Starts the pass when none runs; a running one
    // takes the books in. The lookups go through the given lookup (the running pass keeps its own).
    void add(const QStringList& bookIds, std::shared_ptr<CoverLookup> lookup);
    // Ends the pass for good (the program ends) and waits until nothing it started still runs: no further
    // chunk is read and no page asked for, the downloads under way are cancelled (their books stay pending
    // for the next import), the read or write of the store under way ends, and the covers already found are
    // stored. The wait is that of one store operation at most; no download is waited for. Then writes the
    // pending books to the preferences and lets the preferences go. Books added later are not looked up.
    // Not to be called from a completion of the pass, nor on the store's queue.
    void shutDown();
    // Called, on a background thread or the one shutting the pass down, whenever a pass has ended and its
    // covers are written (once for books added after shutDown(), which are not looked up).
    void setFinished(Finished finished);
    // The identifiers of the books left for the next import by the pass under way or the last one (with
    // preferences, once a pass has ended they are among the pending ones only, unless the program ends).
    QStringList notReached() const;
    // The identifiers of the books not yet looked up, as the preferences keep them (none without).
    QStringList pending() const;

private:
    struct Candidate {
        QString id;
        QString isbn;
    };

    // Reads the stored books of one chunk of identifiers after another and queues those to look up; once
    // the pass is cancelled, the chunks not read are left for the next import.
    void prepare(std::shared_ptr<QList<QStringList>> chunks, qsizetype index, PendingWork::Ticket ticket);
    void enqueue(const QList<Candidate>& candidates);
    // Starts requests up to the bound; ends the pass when nothing runs and nothing waits.
    void pump(std::unique_lock<std::mutex>& lock);
    void answered(const Candidate& candidate, const CoverLookup::Answer& answer);
    void stopLocked();
    void writeFound(std::unique_lock<std::mutex>& lock);
    void finishIfDone(std::unique_lock<std::mutex>& lock);
    // The books of the preferences joined to those pending, on first use.
    void loadPendingLocked();
    QSet<QString> storedPendingLocked() const;
    // The books whose lookup is over (a cover stored, or none to find) leave the pending ones.
    void settleLocked(const QString& id);
    // Writes the pending books to the preferences when they changed (while a pass runs, only once
    // settledPerWrite books settled since the last write: `onlyWhenDue`). Called without the lock held.
    void savePending(bool onlyWhenDue = false);
    // Once a pass has ended and its pending books are written, lets go of them, of those not reached and of
    // the preferences' copy (as many as an import stored): they are read again when the next pass starts.
    // Held long after the import that made them, they would keep the pages of its work in use.
    void releasePending();

    // The reads, writes and lookups under way.
    PendingWork m_work;
    std::shared_ptr<LocalBookRepository> m_books;
    std::shared_ptr<RemoteBookRepository> m_remote;
    std::shared_ptr<platform::UserDefaults> m_preferences;

    mutable std::mutex m_mutex;
    // The books not yet looked up, as the preferences should keep them: those not reached, waiting or
    // asked for, and those whose found cover is not yet stored.
    QSet<QString> m_pending;
    bool m_pendingLoaded = false;
    bool m_pendingChanged = false;
    int m_settledSinceWrite = 0;
    // One write of the preferences at a time, in the order of the changes.
    std::mutex m_saveMutex;
    std::shared_ptr<CoverLookup> m_lookup;
    std::deque<Candidate> m_waiting;
    // Books waiting or asked for in this pass: none is asked twice.
    QSet<QString> m_queued;
    QSet<QString> m_notReached;
    QList<LocalBookRepository::FoundCover> m_found;
    int m_running = 0;
    int m_preparing = 0;
    int m_refusalsInRow = 0;
    bool m_writing = false;
    bool m_active = false;
    bool m_stopped = false;
    bool m_cancelled = false;
    Summary m_summary;
    Finished m_finished;
};

} // namespace shelvara
