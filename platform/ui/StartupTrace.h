#pragma once
// Marks moments of a program's start on standard error, for benchmarks that start the real program and
// wait for its first screenful ("shelvara-startup: <name>", once per name). Silent unless the environment
// variable SHELVARA_STARTUP_TRACE is set, and then costs nothing after the marks are written.

#include <functional>

class QWidget;

namespace platform {

class StartupTrace {
public:
    static bool enabled();
    // Writes the mark the first time it is reached.
    static void mark(const char* name);
    // Writes the mark once the widget has been painted while `ready` held (checked on each paint until
    // then). Nothing is installed when tracing is off.
    static void markAfterPaint(QWidget* widget, const char* name, std::function<bool()> ready);
};

} // namespace platform
