#include "platform/core/FreedMemory.h"

#include "platform/dispatch/DispatchQueue.h"

#include <atomic>
#include <chrono>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace platform {

namespace {

std::atomic<quint64> latestRequest{0};

} // namespace

void FreedMemory::returnSoon() {
    const quint64 request = ++latestRequest;
    const auto queue = DispatchQueue::global(QualityOfService::background);
    queue.asyncAfter(std::chrono::milliseconds(500), [queue, request] {
        if (request != latestRequest.load())
            return;
        returnNow();
        // Once more a little later: what the work's completions and the screens that show its outcome let go
        // of after it ended (the file an import read, the rows it parsed) is freed after the first pass.
        queue.asyncAfter(std::chrono::seconds(2), [request] {
            if (request == latestRequest.load())
                returnNow();
        });
    });
}

void FreedMemory::returnNow() {
#if defined(__GLIBC__)
    // Also returns the free pages inside each heap, not only those at its end. (Another allocator linked in
    // leaves the C library's heaps nearly empty: nothing to do there.)
    malloc_trim(0);
#endif
}

} // namespace platform
