#include "platform/dispatch/BackgroundThreads.h"

#include "platform/dispatch/DispatchTimer.h"
#include "platform/dispatch/ThreadPool.h"

namespace platform {

bool BackgroundThreads::end(std::chrono::steady_clock::time_point deadline) {
    // The timer first: it hands the items that fall due to the pool.
    DispatchTimer::shared().end();
    return ThreadPool::shared().end(deadline);
}

} // namespace platform
