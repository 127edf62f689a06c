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

private:
    friend class SqliteConnection;
    friend class SqliteTransaction;
    static void began();
    static void ended();

    static std::atomic<int> s_underWay;
};

} // namespace platform
