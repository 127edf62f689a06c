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

#if defined(__GLIBC__)
// Set before main, for every program that links this (those that use the store). By default the C library
// gives each of up to eight heaps per processor to the threads as they come, and lets each keep tens of
// megabytes free at its end once large blocks were freed (it raises that bound as it goes), which no
// returning reaches: after an import, dozens of heaps held hundreds of megabytes that nothing used. A few
// heaps, each giving back what it frees at its end past 128 KiB, keep what the program frees returnable.
[[maybe_unused]] const bool heapsLimited = [] {
    mallopt(M_ARENA_MAX, 4);
    mallopt(M_TRIM_THRESHOLD, 128 * 1024);
    return true;
}();
#endif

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
