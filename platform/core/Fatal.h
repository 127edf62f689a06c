#pragma once
// Ends the process when its environment is unusable (no store, no shared container): the message names
// the source that gave up, as "<source>: <message>", on standard error.

#include <QString>

namespace platform {

[[noreturn]] void fatalError(const char* source, const QString& message);

} // namespace platform
