#include "kit/transfer/ImportCoverPass.h"

#include "kit/transfer/ImportBookReader.h"
#include "platform/core/FreedMemory.h"

namespace shelvara {

namespace {

// Identifiers per fetch: each becomes a bound value for every identifier column.
constexpr qsizetype idsPerFetch = 500;

bool absent(const std::optional<QString>& text) {
    return !text || text->isEmpty();
}

} // namespace

const QString ImportCoverPass::pendingKey = QStringLiteral("importCoversPending");

ImportCoverPass::ImportCoverPass(std::shared_ptr<LocalBookRepository> books,
                                 std::shared_ptr<RemoteBookRepository> remote,
                                 std::shared_ptr<platform::UserDefaults> preferences)
    : m_books(std::move(books)), m_remote(std::move(remote)), m_preferences(std::move(preferences)) {}

ImportCoverPass::~ImportCoverPass() {
    shutDown();
}

namespace {

// The books awaiting covers that the preferences keep. A value of another kind holds no identifiers; it is
// replaced at the next write.
QSet<QString> pendingIn(const platform::UserDefaults& preferences) {
    QSet<QString> ids;
    if (const auto stored = preferences.object(ImportCoverPass::pendingKey);
        stored && stored->typeId() == QMetaType::QVariantList)
        for (const QVariant& id : stored->toList())
            if (id.typeId() == QMetaType::QString && !id.toString().isEmpty())
                ids.insert(id.toString());
    return ids;
}

// As the preferences keep them: sorted, so that the same books write the same file.
QVariantList pendingList(const QSet<QString>& pending) {
    QStringList sorted(pending.cbegin(), pending.cend());
    sorted.sort();
    QVariantList ids;
    ids.reserve(sorted.size());
    for (const QString& id : std::as_const(sorted))
        ids.append(id);
    return ids;
}

} // namespace

void ImportCoverPass::movePending(platform::UserDefaults& from, platform::UserDefaults& to) {
    if (!from.contains(pendingKey))
        return;
    const QSet<QString> moved = pendingIn(from);
    const QSet<QString> kept = pendingIn(to);
    if (!kept.contains(moved)) {
        if (auto written = to.set(pendingKey, pendingList(kept | moved)); !written)
            return;
    }
    from.remove(pendingKey);
}

QSet<QString> ImportCoverPass::storedPendingLocked() const {
    return m_preferences ? pendingIn(*m_preferences) : QSet<QString>();
}

void ImportCoverPass::loadPendingLocked() {
    if (m_pendingLoaded)
        return;
    m_pendingLoaded = true;
    m_pending.unite(storedPendingLocked());
}

void ImportCoverPass::settleLocked(const QString& id) {
    if (m_pending.remove(id)) {
        m_pendingChanged = true;
        ++m_settledSinceWrite;
    }
}

void ImportCoverPass::savePending(bool onlyWhenDue) {
    std::lock_guard saving(m_saveMutex);
    QVariantList ids;
    std::shared_ptr<platform::UserDefaults> preferences;
    {
        std::lock_guard lock(m_mutex);
        preferences = m_preferences;
        if (!preferences || !m_pendingChanged || (onlyWhenDue && m_settledSinceWrite < settledPerWrite))
            return;
        m_pendingChanged = false;
        m_settledSinceWrite = 0;
        ids = pendingList(m_pending);
    }
    if (ids.isEmpty())
        preferences->remove(pendingKey);
    else
        preferences->set(pendingKey, ids);
}

void ImportCoverPass::remember(const QStringList& bookIds) {
    if (bookIds.isEmpty())
        return;
    {
        std::lock_guard lock(m_mutex);
        if (!m_preferences)
            return;
        loadPendingLocked();
        for (const QString& id : bookIds)
            m_pending.insert(id);
        m_pendingChanged = true;
    }
    savePending();
}

QStringList ImportCoverPass::pending() const {
    std::lock_guard lock(m_mutex);
    if (!m_pendingLoaded) {
        const QSet<QString> stored = storedPendingLocked();
        return QStringList(stored.cbegin(), stored.cend());
    }
    return QStringList(m_pending.cbegin(), m_pending.cend());
}

void ImportCoverPass::setFinished(Finished finished) {
    std::lock_guard lock(m_mutex);
    m_finished = std::move(finished);
}

QStringList ImportCoverPass::notReached() const {
    std::lock_guard lock(m_mutex);
    return QStringList(m_notReached.cbegin(), m_notReached.cend());
}

void ImportCoverPass::add(const QStringList& bookIds, std::shared_ptr<CoverLookup> lookup) {
    QStringList ids = bookIds;
    PendingWork::Ticket ticket;
    {
        std::unique_lock lock(m_mutex);
        loadPendingLocked();
        for (const QString& id : bookIds) {
            if (m_preferences && !m_pending.contains(id)) {
                m_pending.insert(id);
                m_pendingChanged = true;
            }
        }
        if (m_cancelled) {
            // The program is ending: nothing is asked for; the books are left for the next import.
            for (const QString& id : bookIds)
                m_notReached.insert(id);
            Summary summary;
            summary.notReached = m_notReached.size();
            summary.stoppedEarly = true;
            const Finished finished = m_finished;
            lock.unlock();
            savePending();
            if (finished)
                finished(summary);
            return;
        }
        ids += QStringList(m_notReached.cbegin(), m_notReached.cend());
        m_notReached.clear();
        // With the books an earlier run of the program left (those under way now are not asked twice).
        ids += QStringList(m_pending.cbegin(), m_pending.cend());
        if (!m_active) {
            m_active = true;
            m_summary = Summary();
        }
        // A new import gives the site a new chance.
        m_stopped = false;
        m_refusalsInRow = 0;
        if (!m_lookup || m_running == 0)
            m_lookup = std::move(lookup);
        ++m_preparing;
        ticket = m_work.begin();
    }
    savePending();
    ids.removeDuplicates();
    auto chunks = std::make_shared<QList<QStringList>>();
    for (qsizetype first = 0; first < ids.size(); first += idsPerFetch)
        chunks->append(ids.mid(first, idsPerFetch));
    prepare(std::move(chunks), 0, std::move(ticket));
}

void ImportCoverPass::prepare(std::shared_ptr<QList<QStringList>> chunks, qsizetype index,
                              PendingWork::Ticket ticket) {
    {
        std::unique_lock lock(m_mutex);
        // Once the site is out of reach or the program ends, nothing more is asked for: the chunks not read
        // are left for the next import as they are, without reading their books.
        if (m_cancelled || m_stopped) {
            for (qsizetype rest = index; rest < chunks->size(); ++rest)
                for (const QString& id : chunks->at(rest))
                    m_notReached.insert(id);
        }
        if (index >= chunks->size() || !m_books || m_cancelled || m_stopped) {
            --m_preparing;
            finishIfDone(lock);
            return;
        }
    }
    // Only the stored books still without a cover: an earlier pass, the user or another program may have
    // given one meanwhile, and a book imported again may have kept its stored one.
    std::weak_ptr<ImportCoverPass> weak = weak_from_this();
    const QStringList ids = chunks->at(index);
    m_books->fetch(BookListRequest(BookListRequest::Books::identifiedBy(ids)),
                   [weak, chunks, index, ids, ticket](platform::Result<QList<Book>> books) {
                       const auto self = weak.lock();
                       if (!self)
                           return;
                       QList<Candidate> candidates;
                       if (books) {
                           for (const Book& book : *books) {
                               if (!absent(book.thumbnailRemoteImageUrl))
                                   continue;
                               if (const auto isbn = ImportBookReader::lookupIsbn(book))
                                   candidates.append({book.id, *isbn});
                           }
                           // The chunk's books are pending under their stored identifiers from now on (a
                           // row may have updated a book stored under another); a book deleted, given a
                           // cover meanwhile or without an ISBN needs no lookup. A book this pass asked for
                           // already is settled by its answer alone.
                           std::lock_guard lock(self->m_mutex);
                           if (self->m_preferences) {
                               for (const QString& id : ids)
                                   if (!self->m_queued.contains(id))
                                       self->settleLocked(id);
                               for (const Candidate& candidate : std::as_const(candidates)) {
                                   if (!self->m_queued.contains(candidate.id) &&
                                       !self->m_pending.contains(candidate.id)) {
                                       self->m_pending.insert(candidate.id);
                                       self->m_pendingChanged = true;
                                   }
                               }
                           }
                       } else {
                           std::lock_guard lock(self->m_mutex);
                           for (const QString& id : ids)
                               self->m_notReached.insert(id);
                       }
                       self->enqueue(candidates);
                       self->prepare(chunks, index + 1, ticket);
                   });
}

void ImportCoverPass::enqueue(const QList<Candidate>& candidates) {
    std::unique_lock lock(m_mutex);
    for (const Candidate& candidate : candidates) {
        if (m_cancelled || m_stopped) {
            m_notReached.insert(candidate.id);
            continue;
        }
        if (m_queued.contains(candidate.id))
            continue;
        m_queued.insert(candidate.id);
        m_waiting.push_back(candidate);
    }
    pump(lock);
}

void ImportCoverPass::pump(std::unique_lock<std::mutex>& lock) {
    if (!m_lookup) {
        finishIfDone(lock);
        return;
    }
    const int bound = std::max(1, m_lookup->limits().maximumDownloads);
    QList<std::pair<Candidate, PendingWork::Ticket>> starting;
    while (!m_stopped && !m_cancelled && m_running < bound && !m_waiting.empty()) {
        starting.append({std::move(m_waiting.front()), m_work.begin()});
        m_waiting.pop_front();
        ++m_running;
        ++m_summary.asked;
    }
    const std::shared_ptr<CoverLookup> lookup = m_lookup;
    if (!starting.isEmpty()) {
        // A lookup may answer at once on this thread; the lock is not held across it.
        lock.unlock();
        std::weak_ptr<ImportCoverPass> weak = weak_from_this();
        for (const auto& [candidate, ticket] : std::as_const(starting))
            lookup->lookupWithAnswer(candidate.isbn, [weak, candidate, ticket](CoverLookup::Answer answer) {
                if (const auto self = weak.lock())
                    self->answered(candidate, answer);
            });
        lock.lock();
    }
    finishIfDone(lock);
}

void ImportCoverPass::answered(const Candidate& candidate, const CoverLookup::Answer& answer) {
    std::optional<QString> address;
    if (answer.kind == CoverLookup::Answer::Kind::answered && answer.volumeId && m_remote) {
        Book found(candidate.id, nullptr);
        found.googleId = answer.volumeId;
        address = m_remote->thumbnailRemoteImageUrl(found);
    }
    std::unique_lock lock(m_mutex);
    --m_running;
    switch (answer.kind) {
    case CoverLookup::Answer::Kind::answered:
        m_refusalsInRow = 0;
        if (address && !address->isEmpty()) {
            // Settled once the cover is stored.
            ++m_summary.found;
            m_found.append({candidate.id, *address, *answer.volumeId});
        } else {
            settleLocked(candidate.id);
        }
        break;
    case CoverLookup::Answer::Kind::refused:
        m_notReached.insert(candidate.id);
        if (++m_refusalsInRow >= maximumRefusalsInRow)
            stopLocked();
        break;
    case CoverLookup::Answer::Kind::unreachable:
        m_notReached.insert(candidate.id);
        stopLocked();
        break;
    }
    writeFound(lock);
    pump(lock);
    lock.unlock();
    savePending(true);
}

void ImportCoverPass::stopLocked() {
    m_stopped = true;
    for (const Candidate& candidate : m_waiting)
        m_notReached.insert(candidate.id);
    m_waiting.clear();
}

void ImportCoverPass::shutDown() {
    std::shared_ptr<CoverLookup> lookup;
    {
        std::unique_lock lock(m_mutex);
        m_cancelled = true;
        stopLocked();
        lookup = m_lookup;
        finishIfDone(lock);
    }
    // The downloads answer at once instead of when the site does; their books stay pending.
    if (lookup)
        lookup->cancel();
    m_work.wait();
    // What settled is kept. The preferences are let go (they may end with the program).
    savePending();
    std::lock_guard saving(m_saveMutex);
    std::lock_guard lock(m_mutex);
    m_preferences.reset();
}

void ImportCoverPass::writeFound(std::unique_lock<std::mutex>& lock) {
    // One write at a time; the covers found meanwhile go together into the next one.
    if (m_writing || m_found.isEmpty() || !m_books)
        return;
    m_writing = true;
    QList<LocalBookRepository::FoundCover> batch = std::move(m_found);
    m_found.clear();
    // Started by work under way, whose ticket is still held: a shut-down pass waits for it too.
    const PendingWork::Ticket ticket = m_work.begin();
    lock.unlock();
    std::weak_ptr<ImportCoverPass> weak = weak_from_this();
    m_books->storeFoundCovers(batch, [weak, batch, ticket](platform::Result<int> stored) {
        const auto self = weak.lock();
        if (!self)
            return;
        std::unique_lock relock(self->m_mutex);
        self->m_writing = false;
        if (stored) {
            self->m_summary.stored += *stored;
            for (const auto& cover : batch)
                self->settleLocked(cover.bookId);
        } else {
            // Looked up again next time rather than lost.
            for (const auto& cover : batch)
                self->m_notReached.insert(cover.bookId);
        }
        self->writeFound(relock);
        self->finishIfDone(relock);
        relock.unlock();
        self->savePending(true);
    });
    lock.lock();
}

void ImportCoverPass::finishIfDone(std::unique_lock<std::mutex>& lock) {
    const bool nothingWaits = m_waiting.empty() || m_stopped || m_cancelled;
    if (!m_active || m_preparing > 0 || m_running > 0 || !nothingWaits || m_writing || !m_found.isEmpty())
        return;
    m_active = false;
    m_queued.clear();
    m_summary.notReached = m_notReached.size();
    m_summary.stoppedEarly = m_stopped;
    const Summary summary = m_summary;
    const Finished finished = m_finished;
    lock.unlock();
    savePending();
    releasePending();
    if (finished)
        finished(summary);
    lock.lock();
}

void ImportCoverPass::releasePending() {
    std::lock_guard saving(m_saveMutex);
    std::lock_guard lock(m_mutex);
    // Only between passes, and only what the preferences hold as written: the next pass reads them again.
    // The books not reached are among them. (At the end of the program nothing is let go early.)
    if (m_active || m_cancelled || !m_preferences || m_pendingChanged)
        return;
    m_pending = QSet<QString>();
    m_notReached = QSet<QString>();
    m_pendingLoaded = false;
    m_preferences->unload();
    // The pages they held go back to the system (the import's own return may have come before).
    platform::FreedMemory::returnSoon();
}

} // namespace shelvara
