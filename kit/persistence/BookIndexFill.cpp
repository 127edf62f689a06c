#include "kit/persistence/BookIndexFill.h"

#include "kit/persistence/BookIndex.h"
#include "platform/core/LongWork.h"
#include "platform/core/TerminationSignals.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/store/PersistentStoreCoordinator.h"

#include <QtGlobal>

namespace shelvara {

BookIndexFill::BookIndexFill(std::shared_ptr<platform::PersistentStoreCoordinator> coordinator)
    : m_context(std::make_shared<platform::ManagedObjectContext>(
          platform::ManagedObjectContext::ConcurrencyType::privateQueue)) {
    m_context->setPersistentStoreCoordinator(std::move(coordinator));
    m_context->setTransactionAuthor(QStringLiteral("index"));
}

BookIndexFill::~BookIndexFill() = default;

void BookIndexFill::startIfNeeded() {
    // A program that only reads the library leaves the fill to one that writes it.
    if (m_context->isReadOnly() || m_stopped || m_running.exchange(true))
        return;
    std::weak_ptr<BookIndexFill> weak = weak_from_this();
    m_context->perform([weak, context = m_context] {
        auto self = weak.lock();
        if (!self)
            return;
        if (self->m_stopped) {
            self->m_running = false;
            return;
        }
        const auto current = context->derivedColumnsCurrent(BookIndex::setName);
        if (!current || *current) {
            self->m_running = false;
            return;
        }
        const auto filled = context->derivedColumnsFilled(BookIndex::setName);
        if (filled && *filled)
            self->staleStep();
        else
            self->step(0, 0);
    });
}

namespace {

constexpr const char* workName = "the fill of the books' search index";

// Whether the next batch is to run: not once the fill was stopped, nor once the program is asked to end (the
// next program that writes the library goes on from where this one stopped).
bool goesOn(const std::atomic<bool>& stopped) {
    return !stopped && !platform::TerminationSignals::received();
}

} // namespace

void BookIndexFill::staleStep() {
    const platform::LongWork::Scope named(workName);
    auto refreshed = m_context->refreshStaleDerivedColumns(BookIndex::setName, batchSize);
    m_context->reset();
    if (!refreshed) {
        qWarning("The book index could not be brought up to date: %s",
                 qPrintable(refreshed.error().description()));
        m_running = false;
        return;
    }
    if (refreshed->finished) {
        m_running = false;
        return;
    }
    std::weak_ptr<BookIndexFill> weak = weak_from_this();
    m_context->perform([weak] {
        if (auto self = weak.lock(); self && goesOn(self->m_stopped))
            self->staleStep();
        else if (self)
            self->m_running = false;
    });
}

void BookIndexFill::step(qint64 afterKey, int restarts) {
    const platform::LongWork::Scope named(workName);
    auto filled = m_context->fillDerivedColumns(BookIndex::setName, afterKey, batchSize);
    // What a batch read is let go: the fill holds a batch at a time.
    m_context->reset();
    if (!filled) {
        qWarning("The book index could not be filled: %s", qPrintable(filled.error().description()));
        m_running = false;
        return;
    }
    if (filled->finished && filled->complete) {
        // Related records changed during the fill may be left stale.
        staleStep();
        return;
    }
    if (filled->finished && restarts >= maximumRestarts) {
        m_running = false;
        return;
    }
    const qint64 next = filled->finished ? 0 : filled->nextKey;
    const int restarted = filled->finished ? restarts + 1 : restarts;
    // Queued, not looped: other work of this context's queue (a wait) runs between batches.
    std::weak_ptr<BookIndexFill> weak = weak_from_this();
    m_context->perform([weak, next, restarted] {
        if (auto self = weak.lock(); self && goesOn(self->m_stopped))
            self->step(next, restarted);
        else if (self)
            self->m_running = false;
    });
}

void BookIndexFill::stop() {
    m_stopped = true;
    // The batch under way ends on the context's queue; the steps queued after it see the flag.
    m_context->performAndWait([] {});
    m_running = false;
}

void BookIndexFill::fillNow() {
    startIfNeeded();
    wait();
}

void BookIndexFill::wait() {
    while (m_running.load())
        m_context->performAndWait([] {});
}

} // namespace shelvara
