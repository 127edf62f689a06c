#pragma once
// What a program ends before it returns from main(): the threads of its queues (DispatchQueue), which
// otherwise run on while the statics are destroyed. A worker whose idle time runs out then ends there, and
// its thread's exit handlers (the toolkit's, for a thread that used its objects) use statics already gone:
// the process crashed at its end.

#include <chrono>

namespace platform {

class BackgroundThreads {
public:
    // On the main thread, the application object still there, never from an item of a queue: delayed items
    // no longer come (those pending never run), and the pool's workers finish what they run and what waits
    // (until `deadline`), end, and are joined (ThreadPool::end). From then on an item of a queue other than
    // the main one runs on the thread that queues it. True when no such thread is left; false when work
    // still ran at the deadline: the process must then end without the destructors of statics, which that
    // work may use.
    static bool end(std::chrono::steady_clock::time_point deadline);
};

} // namespace platform
