#pragma once
// Looks up, in the background once an import has stored its books, the covers of the imported books that
// have none: a bounded number of page requests at a time, each found cover written on its own into the
// stored book (the address, and the volume id when the book has none). The pass stops at the first
// answer that does not come (the site is unreachable) or after several refusals in a row; the books it
// did not reach are looked up again by the next import's pass.

#include "kit/persistence/LocalBookRepository.h"
#include "kit/remote/RemoteBookRepository.h"
#include "kit/transfer/CoverLookup.h"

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

    ImportCoverPass(std::shared_ptr<LocalBookRepository> books, std::shared_ptr<RemoteBookRepository> remote);

    // Looks up the covers of the stored books of these identifiers that still have none but have an
    // ISBN, with the books a previous pass did not reach. Starts the pass when none runs; a running one
    // takes the books in. The lookups go through the given lookup (the running pass keeps its own).
    void add(const QStringList& bookIds, std::shared_ptr<CoverLookup> lookup);
    // No further request is started (the program ends); answers already under way are still stored.
    void cancel();
    // Called, on a background thread, whenever a pass has ended and its covers are written (once for
    // books added after cancel(), which are not looked up).
    void setFinished(Finished finished);
    // The identifiers of the books left for the next import.
    QStringList notReached() const;

private:
    struct Candidate {
        QString id;
        QString isbn;
    };

    // Reads the stored books of one chunk of identifiers after another and queues those to look up.
    void prepare(std::shared_ptr<QList<QStringList>> chunks, qsizetype index);
    void enqueue(const QList<Candidate>& candidates);
    // Starts requests up to the bound; ends the pass when nothing runs and nothing waits.
    void pump(std::unique_lock<std::mutex>& lock);
    void answered(const Candidate& candidate, const CoverLookup::Answer& answer);
    void stopLocked();
    void writeFound(std::unique_lock<std::mutex>& lock);
    void finishIfDone(std::unique_lock<std::mutex>& lock);

    std::shared_ptr<LocalBookRepository> m_books;
    std::shared_ptr<RemoteBookRepository> m_remote;

    mutable std::mutex m_mutex;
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
