#pragma once
// Fills the books' kept sort keys and search text (BookIndex) of a store that lacks them — one made by an
// older program, or written by one since — in batches of a few hundred books, each in a write transaction
// of its own, on a context and connection of its own. The open starts it for a store that needs it, and a
// list read that finds the index behind (another program wrote without keeping it) waits for the fill. A fill
// that another program's writes overtake starts again, a few times at most. It also redoes the books of
// related records that saves left stale (a tag of many books renamed).

#include <atomic>
#include <memory>

namespace platform {
class ManagedObjectContext;
class PersistentStoreCoordinator;
} // namespace platform

namespace shelvara {

class BookIndexFill : public std::enable_shared_from_this<BookIndexFill> {
public:
    static constexpr int batchSize = 500;
    static constexpr int maximumRestarts = 3;

    explicit BookIndexFill(std::shared_ptr<platform::PersistentStoreCoordinator> coordinator);
    ~BookIndexFill();

    // Starts a fill unless one is running, the books' index is complete and current, or the store is open
    // for reading only.
    void startIfNeeded();
    bool isRunning() const { return m_running.load(); }
    // Fills the index, if it needs it, and waits until it is done (startIfNeeded, wait).
    void fillNow();
    // Waits until no fill runs (for programs about to end, and tests).
    void wait();
    // Ends the fill after the batch under way, for good: once it returns, the fill writes nothing more (its
    // library is being closed).
    void stop();

private:
    void step(qint64 afterKey, int restarts);
    // Redoes the books of related records a save left stale (a renamed tag of many books), a batch a time.
    void staleStep();

    std::shared_ptr<platform::ManagedObjectContext> m_context;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_stopped{false};
};

} // namespace shelvara
