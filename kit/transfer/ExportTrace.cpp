/*
 * Formats timed lines for standard error: the counting mark() and the wrapper made by asks() both
 * build their text in a local buffer, then go through the plain mark(), which holds the one timer
 * and lock.
 */
#include "kit/transfer/ExportTrace.h"

#include <QElapsedTimer>
#include <QtGlobal>
#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>

namespace shelvara {

bool ExportTrace::enabled() {
    // Read once, at the first call; a variable set but empty counts as off.
    static const bool on = !qEnvironmentVariableIsEmpty("SHELVARA_EXPORT_TRACE");
    return on;
}

void ExportTrace::mark(const char* what) {
    if (!enabled())
        return;
    static std::mutex mutex;
    static QElapsedTimer since;
    std::lock_guard lock(mutex);
    // Started under the lock, so lines come out in time order.
    if (!since.isValid())
        since.start();
    std::fprintf(stderr, "shelvara-export: %lld %s\n", static_cast<long long>(since.elapsed()), what);
    std::fflush(stderr);
}

void ExportTrace::mark(const char* what, qint64 count, const char* unit) {
    if (!enabled())
        return;
    char text[96];
    std::snprintf(text, sizeof text, "%s %lld %s", what, static_cast<long long>(count), unit);
    mark(text);
}

ExportTrace::StopRequest ExportTrace::asks(const char* phase, StopRequest stop) {
    if (!enabled())
        return stop;
    // Copies of the request share one count; `phase` is kept as a pointer and must outlive them.
    return [phase, stop = std::move(stop), count = std::make_shared<std::atomic<int>>(0)] {
        const bool stopped = stop && stop();
        char what[96];
        std::snprintf(what, sizeof what, "%s ask %d: %s", phase, ++*count, stopped ? "stop" : "go");
        mark(what);
        return stopped;
    };
}

} // namespace shelvara
