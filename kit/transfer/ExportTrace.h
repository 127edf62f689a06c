#pragma once
// Marks an export's phases and its asks whether to stop on standard error ("shelvara-export: <ms> <what>",
// the milliseconds since the first mark), for the tests and benchmarks that end the real program at moments
// of an export's own progress. Silent unless the environment variable SHELVARA_EXPORT_TRACE is set, and then
// the export does nothing else differently.

#include <QtGlobal>
#include <functional>

namespace shelvara {

class ExportTrace {
public:
    using StopRequest = std::function<bool()>;

    static bool enabled();
    // Writes "<ms> <what>".
    static void mark(const char* what);
    // Writes "<ms> <what> <count> <unit>".
    static void mark(const char* what, qint64 count, const char* unit);
    // The stop request itself when tracing is off; else one that asks it and marks each ask, counted from 1,
    // with its answer: "<ms> <phase> ask <n>: go" or "...: stop".
    static StopRequest asks(const char* phase, StopRequest stop);
};

} // namespace shelvara
