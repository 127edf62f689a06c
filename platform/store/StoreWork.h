#pragma once
// Whether this process has store work under way that another program can hold up: a write transaction open,
// or a statement waiting for another connection's lock. Counted by the store's connections and
// transactions; read without a lock from any thread, by a program's bound on its end too, so that what the
// program says held its end up is true.

#include <atomic>

namespace platform {

class StoreWork {
public:
    static bool underWay();
    // For a process about to end at once, cutting short what still runs: true when no store work is under
    // way, and then none begins from now on (a thread that would begin some waits for the process's end),
    // so that nothing is written after the answer. False, changing nothing, while some is under way. Any
    // thread; asked again, it answers true.
    static bool holdBackUnlessUnderWay();

private:
    friend class SqliteConnection;
    friend class SqliteTransaction;
    static void began();
    static void ended();

    static std::atomic<int> s_underWay;
};

} // namespace platform
